#pragma once
// The open modes of SyncHandle::Open: each is a row of CreateFileW arguments.
// Modes 0, 2 and 5 share a row, and so do 3 and 4; they stay distinct numbers.
#include <windows.h>

#include <cstdint>

namespace ssio {

// Every row by name. The module itself opens with Read, Record, Rewrite
// and Append; the others are the rows the handle interface
// offers its callers. Rows that repeat one another keep their own numbers.
enum OpenMode : int32_t {
  kOpenModeRead = 0,                // the only mode without the read-only retry
  kOpenModeReadWriteThrough = 1,    // read/write, open or create, write-through
  kOpenModeReadRetrying = 2,        // the row of Read, with the read-only retry
  kOpenModeSequentialRead = 3,      // the row of Record
  kOpenModeRecord = 4,              // reading the sync client's record
  kOpenModeReadRetryingToo = 5,     // the row of Read, with the read-only retry
  kOpenModeReadWrite = 6,           // read/write, open or create
  kOpenModeRewrite = 7,             // create or truncate: CopyFrom and Create
  kOpenModeAttributesOnly = 8,      // no data access; folders too (backup semantics)
  kOpenModeAppend = 9,              // writes go to the end as it was at the open
  kOpenModeReadWriteExisting = 10,  // read/write an existing item; folders too
  // Append-only access (FILE_APPEND_DATA): every write lands at the end of
  // the file as it is at that moment, whoever else appended meanwhile (the
  // diagnostic log's own checked open, log/LogFile.cpp, asks the same).
  kOpenModeAppendData = 11,
  kOpenModeCount = 12,              // the first number without a row
};

constexpr int32_t kClosedMode = -1;
constexpr DWORD kOpenShareMode = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

struct OpenModeRow {
  DWORD access;
  DWORD disposition;
  DWORD flags;
  bool writable;  // access includes GENERIC_WRITE or FILE_APPEND_DATA
};

// The row of mode, or null for a number outside 0..11.
const OpenModeRow* FindOpenMode(int32_t mode);

inline bool IsWritableMode(int32_t mode) {
  const OpenModeRow* row = FindOpenMode(mode);
  return row != nullptr && row->writable;
}

}  // namespace ssio
