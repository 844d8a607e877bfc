/*
 * Opens and renames names below an open folder handle by calling ntdll directly, and compares
 * paths and files for callers that check where a handle leads. Names travel as counted text with
 * the folder as root directory. The open and the rename report an NTSTATUS, not GetLastError. A
 * handle from OpenInFolder can go to RenameInFolder if it was opened with DELETE access.
 */
#include "fs/FolderRelative.h"

#include <cstddef>
#include <cstring>
#include <cwchar>
#include <memory>
#include <new>

#include "fs/NtQueryInformationFile.h"

namespace ssio {
namespace {

// Has the layout of the native UNICODE_STRING: both lengths are in bytes, not characters, and the
// text needs no NUL.
struct CountedText {
  USHORT Length;
  USHORT MaximumLength;
  wchar_t* Buffer;
};

// Has the layout of the native OBJECT_ATTRIBUTES, so the order and types of the fields must stay.
// Length is the size of the structure itself, and ObjectName is taken relative to RootDirectory.
struct ObjectAttributes {
  ULONG Length;
  HANDLE RootDirectory;
  CountedText* ObjectName;
  ULONG Attributes;
  void* SecurityDescriptor;
  void* SecurityQualityOfService;
};

constexpr ULONG kObjectCaseInsensitive = 0x40;
constexpr ULONG kFileRenameInformation = 10;

using NtCreateFileFn = LONG(WINAPI*)(HANDLE* file, ACCESS_MASK access, ObjectAttributes* attributes,
                                     IoStatusBlock* status, LARGE_INTEGER* allocation, ULONG fileAttributes,
                                     ULONG share, ULONG disposition, ULONG options, void* extended,
                                     ULONG extendedLength);
using NtSetInformationFileFn = LONG(WINAPI*)(HANDLE file, IoStatusBlock* status, void* buffer, ULONG length,
                                             ULONG informationClass);

// A module loaded here is never freed, so the addresses the callers keep in statics stay valid.
FARPROC NtdllFunction(const char* name) {
  HMODULE ntdll = GetModuleHandleA("ntdll");
  if (ntdll == nullptr) ntdll = LoadLibraryA("ntdll");
  return ntdll == nullptr ? nullptr : GetProcAddress(ntdll, name);
}

template <class F>
F NtdllAs(const char* name) {
  // Nothing checks the cast: F has to match the function's real parameters and calling convention.
  return reinterpret_cast<F>(reinterpret_cast<void*>(NtdllFunction(name)));
}

// FILE_RENAME_INFORMATION: a flag, the root directory, the name's byte
// count, then the name.
struct RenameInformation {
  BOOLEAN ReplaceIfExists;
  HANDLE RootDirectory;
  ULONG FileNameLength;
  wchar_t FileName[1];
};

}  // namespace

HANDLE OpenInFolder(HANDLE folder, const wchar_t* name, size_t chars, ACCESS_MASK access, ULONG disposition,
                    ULONG options, LONG& status) {
  // Looked up once, on the first call; a failed lookup is kept too, and every later call then
  // gives the same status.
  static const NtCreateFileFn create = NtdllAs<NtCreateFileFn>("NtCreateFile");
  if (create == nullptr) {
    status = kStatusProcedureNotFound;
    return INVALID_HANDLE_VALUE;
  }
  // The byte count must fit 16 bits: 0x7FFF characters make 65534 bytes, while 0x8000 would wrap
  // to 0. An empty name would open the folder itself.
  if (chars == 0 || chars > 0x7FFF) {
    status = kStatusObjectNameNotFound;
    return INVALID_HANDLE_VALUE;
  }
  CountedText text = {static_cast<USHORT>(chars * sizeof(wchar_t)), static_cast<USHORT>(chars * sizeof(wchar_t)),
                      const_cast<wchar_t*>(name)};
  ObjectAttributes attributes = {sizeof attributes, folder, &text, kObjectCaseInsensitive, nullptr, nullptr};
  IoStatusBlock io = {};
  HANDLE file = nullptr;
  // Synchronous I/O requires SYNCHRONIZE access, so it is added whatever the caller asks for.
  status = create(&file, access | SYNCHRONIZE, &attributes, &io, nullptr, FILE_ATTRIBUTE_NORMAL,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, disposition,
                  options | kOptionSynchronousIo | kOptionOpenReparsePoint, nullptr, 0);
  if (status < 0 || file == nullptr) {
    // Negative values are the failures. A success without a handle is turned into one, so
    // INVALID_HANDLE_VALUE never comes with a success status.
    if (status >= 0) status = kStatusObjectNameNotFound;
    return INVALID_HANDLE_VALUE;
  }
  return file;
}

LONG RenameInFolder(HANDLE file, HANDLE folder, const wchar_t* name, size_t chars) {
  static const NtSetInformationFileFn set = NtdllAs<NtSetInformationFileFn>("NtSetInformationFile");
  if (set == nullptr) return kStatusProcedureNotFound;
  if (chars == 0 || chars > 0x7FFF) return kStatusObjectNameNotFound;
  // Counted from the name's offset, since the structure's size includes padding. In a 64-bit build
  // the name starts at 20, so five characters give 20 + 10 = 30 bytes.
  const size_t bytes = offsetof(RenameInformation, FileName) + chars * sizeof(wchar_t);
  // Pointer-aligned storage, at least the whole structure.
  std::unique_ptr<void*[]> buffer(new (std::nothrow) void*[(bytes + sizeof(RenameInformation)) / sizeof(void*) + 1]());
  if (!buffer) return static_cast<LONG>(0xC0000017);  // STATUS_NO_MEMORY
  auto* rename = reinterpret_cast<RenameInformation*>(buffer.get());
  // With FALSE a name already in use makes the call fail, with kStatusObjectNameCollision, and the
  // existing item stays.
  rename->ReplaceIfExists = FALSE;
  rename->RootDirectory = folder;
  rename->FileNameLength = static_cast<ULONG>(chars * sizeof(wchar_t));
  std::memcpy(rename->FileName, name, chars * sizeof(wchar_t));
  IoStatusBlock io = {};
  return set(file, &io, rename, static_cast<ULONG>(bytes), kFileRenameInformation);
}

std::wstring ExtendedPathForm(const std::wstring& path) {
  // Tested first because this prefix also begins with the two backslashes of a share.
  // "\\server\share\a" becomes "\\?\UNC\server\share\a". A relative path is not resolved, so
  // callers pass full ones.
  if (path.compare(0, 4, L"\\\\?\\") == 0) return path;
  if (path.compare(0, 2, L"\\\\") == 0) return L"\\\\?\\UNC\\" + path.substr(2);
  return L"\\\\?\\" + path;
}

bool SamePathText(const std::wstring& a, const std::wstring& b) {
  // The ordinal comparison goes character by character, so texts of different length cannot match.
  // The upper bound keeps the casts to int from turning negative.
  if (a.size() != b.size() || a.size() > 0x7FFFFFFF) return false;
  return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
         CSTR_EQUAL;
}

bool SameFile(HANDLE a, HANDLE b) {
  BY_HANDLE_FILE_INFORMATION first;
  BY_HANDLE_FILE_INFORMATION second;
  if (!GetFileInformationByHandle(a, &first) || !GetFileInformationByHandle(b, &second)) return false;
  // A file index is unique only within its volume, so the serial number has to match as well.
  return first.dwVolumeSerialNumber == second.dwVolumeSerialNumber && first.nFileIndexHigh == second.nFileIndexHigh &&
         first.nFileIndexLow == second.nFileIndexLow;
}

}  // namespace ssio
