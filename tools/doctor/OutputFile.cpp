/*
 * Gives the doctor an open, empty file at a named path only after proving that the handle is that
 * very file. OpenOutputFile creates or opens without touching any content, compares the handle's
 * final path with the full form of the requested one, and truncates last. WriteOutputFile goes
 * through it and then writes to the same handle, so the path is not looked up again between check
 * and write.
 */
#include "doctor/OutputFile.h"

#include <vector>

namespace ssio::doctor {
namespace {

// The sizing call counts the terminating null and the filling call does not: for C:\a.txt they
// return 9 and then 8, so the resize drops the null.
std::wstring FullPath(const std::wstring& path) {
  DWORD length = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (length == 0) return path;
  std::wstring full(length, L'\0');
  length = GetFullPathNameW(path.c_str(), length, &full[0], nullptr);
  full.resize(length);
  return full;
}

// The handle's path with the \\?\ or \\?\UNC\ form taken off.
std::wstring FinalPath(HANDLE file) {
  DWORD length = GetFinalPathNameByHandleW(file, nullptr, 0, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (length == 0) return std::wstring();
  std::wstring path(length, L'\0');
  length = GetFinalPathNameByHandleW(file, &path[0], length, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  path.resize(length);
  // The UNC form must be tested first because it also starts with \\?\: \\?\UNC\srv\share\f
  // becomes \\srv\share\f, where the shorter test would leave UNC\srv\share\f.
  if (path.compare(0, 8, L"\\\\?\\UNC\\") == 0) return L"\\\\" + path.substr(8);
  if (path.compare(0, 4, L"\\\\?\\") == 0) return path.substr(4);
  return path;
}

bool SamePath(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), int(a.size()), b.c_str(), int(b.size()), TRUE) == CSTR_EQUAL;
}

}  // namespace

DWORD OpenOutputFile(const std::wstring& path, UniqueHandle& file) {
  const DWORD flags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT;
  file.Reset(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW, flags, nullptr));
  if (!file) {
    DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return error;
    // OPEN_EXISTING keeps the old content. A truncating mode here would empty the file before the
    // checks below have accepted it.
    file.Reset(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, flags, nullptr));
    // A dangling link exists as a name but opens nothing: refused as a link.
    if (!file) return GetLastError() == ERROR_FILE_NOT_FOUND ? kOutputIsLink : GetLastError();
  }
  BY_HANDLE_FILE_INFORMATION info = {};
  if (!GetFileInformationByHandle(file.Get(), &info)) return GetLastError();
  if ((info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) ||
      info.nNumberOfLinks != 1 || !SamePath(FinalPath(file.Get()), FullPath(path))) {
    file.Reset();
    return kOutputIsLink;
  }
  // Only now, on the checked handle: what an older file held goes.
  LARGE_INTEGER zero = {};
  // SetEndOfFile cuts at the current position, so the move to the start is what makes the length
  // 0.
  if (!SetFilePointerEx(file.Get(), zero, nullptr, FILE_BEGIN) || !SetEndOfFile(file.Get())) return GetLastError();
  return ERROR_SUCCESS;
}

DWORD WriteOutputFile(const std::wstring& path, const void* bytes, size_t size) {
  UniqueHandle file;
  DWORD error = OpenOutputFile(path, file);
  if (error != ERROR_SUCCESS) return error;
  const BYTE* next = static_cast<const BYTE*>(bytes);
  while (size > 0) {
    // WriteFile takes a 32-bit count, so 2.5 GiB goes out as 1, 1 and 0.5 GiB. A short write
    // continues from the bytes actually written.
    DWORD chunk = size > (1u << 30) ? (1u << 30) : DWORD(size);
    DWORD written = 0;
    if (!WriteFile(file.Get(), next, chunk, &written, nullptr)) return GetLastError();
    next += written;
    size -= written;
  }
  return ERROR_SUCCESS;
}

}  // namespace ssio::doctor
