#pragma once
// A private application-data folder for one test: HKEY_CURRENT_USER is
// redirected to a scratch key whose "User Shell Folders\AppData" names a
// scratch folder, so SHGetSpecialFolderPathW (which reads the registry, not
// %APPDATA%) finds it, and tests running in parallel never share a log.
#include <windows.h>

#include <string>
#include <vector>

#include "support/RedirectedHive.h"
#include "support/ScratchDir.h"

namespace ssio::test {

class LogFolder {
 public:
  // withProductFolder: create "<appdata>\Veltaro Sync", where the log lives.
  explicit LogFolder(bool withProductFolder = true);

  bool Ok() const { return m_ok; }
  const std::wstring& AppData() const { return m_scratch.Path(); }
  std::wstring ProductFolder() const { return m_scratch / L"Veltaro Sync"; }
  std::wstring LogPath() const { return ProductFolder() + L"\\ShellExtIO.log"; }
  std::wstring OldLogPath() const { return LogPath() + L".old"; }
  // Points AppData somewhere else (a missing folder, say).
  bool SetAppData(const std::wstring& folder);
  HKEY CurrentUser() const { return m_currentUser.Scratch(); }

 private:
  ScratchDir m_scratch;
  RedirectedHive m_currentUser;
  bool m_ok = false;
};

constexpr const wchar_t* kSettingsKey = L"Software\\Veltaro\\Sync";

// The lines of a log file and whether its bytes have the log's form: an even
// count of bytes, no byte-order mark, every line ended by CR LF.
struct LogContent {
  bool exists = false;
  bool wellFormed = false;
  std::vector<std::wstring> lines;
};
LogContent ReadLog(const std::wstring& path);

// The message part of a line "yyyy-MM-dd HH:mm:ss (tag) message"; empty
// when the line does not have that shape or the tag is not this process's.
std::wstring MessageOf(const std::wstring& line);
// This process's tag, as the log writes it.
std::wstring OwnProcessTag();

// The file's size, or -1 when it is missing.
long long FileSize(const std::wstring& path);
// Makes path a file of exactly size bytes (zeros, quickly: sets the end).
bool MakeFileOfSize(const std::wstring& path, unsigned long long size);
// The last `count` bytes of path as UTF-16 text.
std::wstring ReadTail(const std::wstring& path, unsigned count);

// Bytes one log line takes for a message from this process.
unsigned long long LineBytes(const std::wstring& message);

}  // namespace ssio::test
