#include "fs/DirectoryTree.h"

#include <windows.h>

#include <vector>

#include "win/UniqueHandle.h"
#include "text/strfmt.h"

namespace ssio {

namespace {

bool IsDotEntry(const wchar_t* name) {
  return (name[0] == L'.' && name[1] == L'\0') || (name[0] == L'.' && name[1] == L'.' && name[2] == L'\0');
}

std::wstring SearchPattern(const std::wstring& directory) { return FormatWide(L"%s\\*.*", directory.c_str()); }

// The \\?\ form of path, which the system takes as it is written.
std::wstring LongForm(const std::wstring& path) {
  if (path.compare(0, 4, L"\\\\?\\") == 0) return path;
  DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return path;
  std::wstring full(needed, L'\0');
  DWORD length = GetFullPathNameW(path.c_str(), needed, &full[0], nullptr);
  if (length == 0 || length >= needed) return path;
  full.resize(length);
  if (full.compare(0, 4, L"\\\\.\\") == 0) return L"\\\\?\\" + full.substr(4);  // a device path
  if (full.compare(0, 2, L"\\\\") == 0) return L"\\\\?\\UNC" + full.substr(1);  // \\server\share
  return L"\\\\?\\" + full;
}

std::wstring ChildPath(const std::wstring& directory, const wchar_t* name) {
  // The system drops a trailing dot or space from every name it is given
  // in the ordinary form ("a." would name "a", another file or nothing):
  // such an entry is reached through the \\?\ form of its full path.
  size_t length = wcslen(name);
  if (length > 0 && (name[length - 1] == L'.' || name[length - 1] == L' ') && !IsDotEntry(name))
    return FormatWide(L"%s\\%s", LongForm(directory).c_str(), name);
  return FormatWide(L"%s\\%s", directory.c_str(), name);
}

void DeleteOneFile(const std::wstring& path, DWORD attributes) {
  if (DeleteFileW(path.c_str())) return;
  if (GetLastError() != ERROR_ACCESS_DENIED) return;
  SetFileAttributesW(path.c_str(), attributes & ~DWORD(FILE_ATTRIBUTE_READONLY));
  DeleteFileW(path.c_str());
}

// One directory being emptied: its search stays open while a subdirectory
// is worked on, as a recursive walk would keep it.
struct Level {
  std::wstring path;
  UniqueFindHandle search;
};

}  // namespace

bool DeleteTree(const std::wstring& directory) {
  // "" would search "\*.*", the root of the current drive (under Wine, the
  // Unix root), and a path of only separators names a root as well.
  if (directory.find_first_not_of(L"\\/") == std::wstring::npos) {
    SetLastError(ERROR_INVALID_NAME);
    return false;
  }
  // Depth first with an explicit stack: a deep tree (long-path names allow
  // thousands of levels) must not exhaust the thread's stack.
  std::vector<Level> levels;
  levels.push_back(Level{directory, UniqueFindHandle()});
  bool started = false;
  for (;;) {
    Level& level = levels.back();
    WIN32_FIND_DATAW entry;
    bool found;
    if (!started) {
      level.search.Reset(FindFirstFileW(SearchPattern(level.path).c_str(), &entry));
      found = level.search.IsValid();
      started = true;
    } else {
      found = level.search.IsValid() && FindNextFileW(level.search.Get(), &entry);
    }

    if (!found) {
      level.search.Reset();
      bool removed = RemoveDirectoryW(level.path.c_str()) != 0;
      if (levels.size() == 1) return removed;
      levels.pop_back();
      continue;  // the parent's search goes on
    }

    std::wstring full = ChildPath(level.path, entry.cFileName);
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      if (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        RemoveDirectoryW(full.c_str());  // a junction: removed, never entered
      } else if (!IsDotEntry(entry.cFileName)) {
        levels.push_back(Level{full, UniqueFindHandle()});
        started = false;
      }
    } else {
      DeleteOneFile(full, entry.dwFileAttributes);
    }
  }
}

namespace {

// After a failed CreateDirectoryW: whether what is there is a directory.
// A regular file of that name also gives ERROR_ALREADY_EXISTS. Where it is
// the last level, the path itself names a file and that stays the error;
// where more levels follow, the error is the one CreateDirectoryW gives for
// a path through a file, ERROR_PATH_NOT_FOUND.
bool IsExistingDirectory(const wchar_t* path, bool lastLevel) {
  if (GetLastError() != ERROR_ALREADY_EXISTS) return false;
  DWORD attributes = GetFileAttributesW(path);
  bool directory = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
  SetLastError(directory || lastLevel ? ERROR_ALREADY_EXISTS : ERROR_PATH_NOT_FOUND);
  return directory;
}

}  // namespace

bool CreateDirectories(const std::wstring& path) {
  std::wstring copy = path;
  const size_t length = copy.size();
  size_t start = 0;
  bool skipServerAndShare = false;
  bool driveRule = true;

  if (length >= 2 && copy[0] == L'\\' && copy[1] == L'\\') {
    if (length > 8 && copy.compare(2, 6, L"?\\UNC\\") == 0) {
      start = 8;
      skipServerAndShare = true;
      driveRule = false;
    } else if (copy.compare(2, 2, L"?\\") == 0) {
      start = 4;
    } else {
      start = 2;
      skipServerAndShare = true;
      driveRule = false;
    }
  }
  if (skipServerAndShare) {
    for (int part = 0; part < 2; ++part) {
      size_t slash = copy.find(L'\\', start);
      if (slash == std::wstring::npos) {
        SetLastError(ERROR_BAD_PATHNAME);
        return false;
      }
      start = slash + 1;
    }
  }
  if (driveRule && length >= 3 && start + 1 < length && copy[start + 1] == L':') {
    start += 3;  // drive letter, colon and the root's backslash
    if (start > length) start = length;
  }

  size_t slash = copy.find(L'\\', start);
  while (slash != std::wstring::npos) {
    copy[slash] = L'\0';
    const bool lastLevel = copy.find(L'\\', slash + 1) == std::wstring::npos;
    if (!CreateDirectoryW(copy.c_str(), nullptr) && !IsExistingDirectory(copy.c_str(), lastLevel)) return false;
    copy[slash] = L'\\';
    if (slash + 1 >= length) return true;
    slash = copy.find(L'\\', slash + 2);
  }
  return true;
}

}  // namespace ssio
