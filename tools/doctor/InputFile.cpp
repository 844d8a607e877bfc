/*
 * Opens a file for reading and hands it over only when the handle proves to be the plain file that
 * was named. OpenInputFile asks the handle for its attributes, link count and final path, then
 * compares that path with the full form of the one asked for. The path helpers bring both sides to
 * one prefix-free form first.
 */
#include "doctor/InputFile.h"

namespace ssio::doctor {

std::wstring FullPathOf(const std::wstring& path) {
  DWORD length = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (length == 0) return path;
  std::wstring full(length, L'\0');
  length = GetFullPathNameW(path.c_str(), length, &full[0], nullptr);
  full.resize(length);
  return full;
}

std::wstring FinalPathOf(HANDLE handle) {
  DWORD length = GetFinalPathNameByHandleW(handle, nullptr, 0, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (length == 0) return std::wstring();
  std::wstring path(length, L'\0');
  length = GetFinalPathNameByHandleW(handle, &path[0], length, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  path.resize(length);
  if (path.compare(0, 8, L"\\\\?\\UNC\\") == 0) return L"\\\\" + path.substr(8);
  if (path.compare(0, 4, L"\\\\?\\") == 0) return path.substr(4);
  return path;
}

bool SamePathText(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), int(a.size()), b.c_str(), int(b.size()), TRUE) == CSTR_EQUAL;
}

DWORD OpenInputFile(const std::wstring& path, UniqueHandle& file) {
  // Shared for everything: the module keeps the log open for writing.
  file.Reset(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file) {
    // Saved before GetFileAttributesW can overwrite it; a folder also fails this open and gets its
    // own code.
    DWORD error = GetLastError();
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return ERROR_DIRECTORY;
    return error;
  }
  BY_HANDLE_FILE_INFORMATION info = {};
  if (!GetFileInformationByHandle(file.Get(), &info)) return GetLastError();
  // The path comparison also catches a link in a parent folder, which the open flag does not stop.
  DWORD refusal = ERROR_SUCCESS;
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) refusal = ERROR_DIRECTORY;
  else if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) || info.nNumberOfLinks != 1 ||
           !SamePathText(FinalPathOf(file.Get()), FullPathOf(path)))
    refusal = kInputIsLink;
  if (refusal != ERROR_SUCCESS) file.Reset();
  return refusal;
}

}  // namespace ssio::doctor
