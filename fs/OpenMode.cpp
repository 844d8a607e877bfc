/*
 * Holds the open modes as a constant table indexed by mode number, so a lookup is a range check
 * and an address into static storage.
 */
#include "fs/OpenMode.h"

namespace ssio {

namespace {

constexpr DWORD kReadWrite = GENERIC_READ | GENERIC_WRITE;
constexpr DWORD kSequential = FILE_FLAG_SEQUENTIAL_SCAN | FILE_ATTRIBUTE_NORMAL;
// CreateFileW opens a directory only with FILE_FLAG_BACKUP_SEMANTICS.
constexpr DWORD kBackup = FILE_FLAG_BACKUP_SEMANTICS | FILE_ATTRIBUTE_NORMAL;

// Row order must follow the OpenMode numbers. The last field is written by hand and must agree
// with the access field, since IsWritableMode reads only that.
constexpr OpenModeRow kRows[] = {
    /* 0 */ {GENERIC_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, false},
    /* 1 */ {kReadWrite, OPEN_ALWAYS, FILE_FLAG_WRITE_THROUGH | FILE_ATTRIBUTE_NORMAL, true},
    /* 2 */ {GENERIC_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, false},
    /* 3 */ {GENERIC_READ, OPEN_EXISTING, kSequential, false},
    /* 4 */ {GENERIC_READ, OPEN_EXISTING, kSequential, false},
    /* 5 */ {GENERIC_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, false},
    /* 6 */ {kReadWrite, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, true},
    /* 7 */ {kReadWrite, CREATE_ALWAYS, kSequential, true},
    /* 8 */ {0, OPEN_EXISTING, kBackup, false},
    /* 9 */ {GENERIC_WRITE, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, true},
    /* 10 */ {kReadWrite, OPEN_EXISTING, kBackup, true},
    // Size and delete-pending queries need the attributes; no file pointer
    // matters, so nothing is moved after the open.
    /* 11 */ {FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, true},
};

}  // namespace

const OpenModeRow* FindOpenMode(int32_t mode) {
  // kClosedMode (-1) and 12 both give null, so IsWritableMode is false for a closed handle's mode.
  if (mode < 0 || mode >= static_cast<int32_t>(sizeof kRows / sizeof kRows[0])) return nullptr;
  return &kRows[mode];
}

}  // namespace ssio
