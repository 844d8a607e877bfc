#include "support/ScratchDir.h"

#include <windows.h>

#include <atomic>

#include "win/UniqueHandle.h"

namespace ssio::test {

ScratchDir::ScratchDir(const std::wstring& prefix) {
  static std::atomic<unsigned> counter{0};
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  for (;;) {
    wchar_t name[32];
    wsprintfW(name, L"-%lu-%u", GetCurrentProcessId(), counter++);
    m_path = std::wstring(temp) + prefix + name;
    if (CreateDirectoryW(m_path.c_str(), nullptr)) break;
  }
}

ScratchDir::~ScratchDir() { RemoveTree(m_path); }

std::wstring ScratchDir::operator/(const std::wstring& relative) const {
  return m_path + L"\\" + relative;
}

bool WriteFileBytes(const std::wstring& path, const std::string& bytes) {
  UniqueHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  DWORD written = 0;
  BOOL ok = WriteFile(file.Get(), bytes.data(), DWORD(bytes.size()), &written, nullptr);
  return ok && written == bytes.size();
}

std::string ReadFileBytes(const std::wstring& path) {
  UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return {};
  std::string result;
  char buffer[65536];
  DWORD got = 0;
  while (ReadFile(file.Get(), buffer, sizeof buffer, &got, nullptr) && got > 0) result.append(buffer, got);
  return result;
}

bool MakeDir(const std::wstring& path) { return CreateDirectoryW(path.c_str(), nullptr) != 0; }

bool MakeDirs(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  size_t slash = path.find_last_of(L'\\');
  if (slash != std::wstring::npos && slash > 0 && !MakeDirs(path.substr(0, slash))) return false;
  return CreateDirectoryW(path.c_str(), nullptr) != 0;
}

bool MakeFile(const std::wstring& path, const std::string& bytes) {
  size_t slash = path.find_last_of(L'\\');
  if (slash != std::wstring::npos && !MakeDirs(path.substr(0, slash))) return false;
  return WriteFileBytes(path, bytes);
}

void RemoveTree(const std::wstring& path) {
  WIN32_FIND_DATAW entry;
  // The search is closed before the folder itself goes.
  if (UniqueFindHandle find{FindFirstFileW((path + L"\\*").c_str(), &entry)}) {
    do {
      std::wstring name = entry.cFileName;
      if (name == L"." || name == L"..") continue;
      std::wstring full = path + L"\\" + name;
      SetFileAttributesW(full.c_str(), FILE_ATTRIBUTE_NORMAL);
      if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
          !(entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
        RemoveTree(full);
      else if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        RemoveDirectoryW(full.c_str());
      else
        DeleteFileW(full.c_str());
    } while (FindNextFileW(find.Get(), &entry));
  }
  RemoveDirectoryW(path.c_str());
}

std::wstring ProgramFolder() {
  wchar_t path[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring text(path, n);
  return text.substr(0, text.find_last_of(L'\\'));
}

}  // namespace ssio::test
