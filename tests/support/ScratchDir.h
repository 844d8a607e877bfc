#pragma once
// A fresh folder under %TEMP% for one test or benchmark run, removed with
// its content when it ends; and the file helpers that fill one.
#include <string>

namespace ssio::test {

class ScratchDir {
 public:
  // %TEMP%\<prefix>-<process id>-<counter>.
  explicit ScratchDir(const std::wstring& prefix = L"ssio");
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::wstring& Path() const { return m_path; }
  // Path() + "\" + relative.
  std::wstring operator/(const std::wstring& relative) const;

 private:
  std::wstring m_path;
};

// Writes bytes to path (creating or truncating it); true on success.
bool WriteFileBytes(const std::wstring& path, const std::string& bytes);
// The whole content of path, or empty when it cannot be read.
std::string ReadFileBytes(const std::wstring& path);
bool MakeDir(const std::wstring& path);
// Makes every missing folder of path; true when path is a folder then.
bool MakeDirs(const std::wstring& path);
// Writes bytes to path, making its missing folders first.
bool MakeFile(const std::wstring& path, const std::string& bytes = "content");
// Removes a folder with all its content; read-only files too.
void RemoveTree(const std::wstring& path);

// The folder that holds the running program (and the built module).
std::wstring ProgramFolder();

}  // namespace ssio::test
