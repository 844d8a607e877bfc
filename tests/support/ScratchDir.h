#pragma once
// A fresh folder under %TEMP% for one test, removed with its content when
// the test ends.
#include <string>

namespace ssio::test {

class ScratchDir {
 public:
  ScratchDir();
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
// Removes a folder with all its content; read-only files too.
void RemoveTree(const std::wstring& path);

// The folder that holds the running test program (and the built module).
std::wstring ProgramFolder();

}  // namespace ssio::test
