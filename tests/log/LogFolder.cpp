/*
 * Gives a test its own log folder through the registry and reads the resulting files as raw bytes,
 * independently of the log's code. ReadLog splits a file into lines and MessageOf strips the stamp
 * and tag, while LineBytes applies the same layout in reverse to predict sizes. A change to the
 * line form must therefore reach both. A LogFolder has to exist, with Ok() true, before the log
 * looks up its path.
 */
#include "LogFolder.h"

#include <cwctype>

#include "win/UniqueHandle.h"

namespace ssio::test {

namespace {

const wchar_t kUserShellFolders[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";

}  // namespace

LogFolder::LogFolder(bool withProductFolder) : m_currentUser(HKEY_CURRENT_USER) {
  // SetAppData needs the scratch key, so it runs only once the redirection has worked. Failures
  // end up in m_ok, not in an exception.
  m_ok = m_currentUser.Ok() && SetAppData(m_scratch.Path());
  if (m_ok && withProductFolder) m_ok = MakeDir(ProductFolder());
}

// Affects later lookups of the folder only; AppData() and the paths built on it still name the
// scratch folder.
bool LogFolder::SetAppData(const std::wstring& folder) {
  return SetString(m_currentUser.Scratch(), kUserShellFolders, L"AppData", folder);
}

LogContent ReadLog(const std::wstring& path) {
  LogContent content;
  if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) return content;
  content.exists = true;
  std::string bytes = ReadFileBytes(path);
  if (bytes.size() % 2 != 0) return content;
  std::wstring text(bytes.size() / 2, L'\0');
  // Low byte first. The casts to unsigned char keep a byte of 0x80 or more from spreading its sign
  // into the high half.
  for (size_t i = 0; i < text.size(); ++i)
    text[i] = static_cast<wchar_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                   (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
  bool form = text.empty() || text[0] != 0xFEFF;
  size_t start = 0;
  // For "keep" with CR LF, end is 4 and start becomes 6, the size, so no empty last line is added.
  while (start < text.size()) {
    size_t end = text.find(L"\r\n", start);
    if (end == std::wstring::npos) {
      form = false;
      content.lines.push_back(text.substr(start));
      break;
    }
    std::wstring line = text.substr(start, end - start);
    // The search stops at the first CR LF pair, so a CR or LF left inside the line stands alone.
    if (line.find_first_of(L"\r\n") != std::wstring::npos) form = false;
    content.lines.push_back(line);
    start = end + 2;
  }
  content.wellFormed = form;
  return content;
}

std::wstring OwnProcessTag() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring text = path;
  return text.substr(text.find_last_of(L"\\/") + 1) + L":" + std::to_wstring(GetCurrentProcessId());
}

std::wstring MessageOf(const std::wstring& line) {
  // yyyy-MM-dd HH:mm:ss: digits with '-', ' ' and ':' at fixed places.
  const wchar_t* shape = L"dddd-dd-dd dd:dd:dd";
  if (line.size() < 19) return L"";
  for (size_t i = 0; i < 19; ++i) {
    if (shape[i] == L'd' ? !iswdigit(line[i]) : line[i] != shape[i]) return L"";
  }
  std::wstring tagPart = L" (" + OwnProcessTag() + L") ";
  // With the tag "a.exe:42" this part is 12 characters, so the message starts at 31.
  if (line.compare(19, tagPart.size(), tagPart) != 0) return L"";
  return line.substr(19 + tagPart.size());
}

long long FileSize(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return -1;
  return (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

bool MakeFileOfSize(const std::wstring& path, unsigned long long size) {
  UniqueHandle file(
      CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  FILE_END_OF_FILE_INFO end;
  end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
  return SetFileInformationByHandle(file.Get(), FileEndOfFileInfo, &end, sizeof end) != 0;
}

std::wstring ReadTail(const std::wstring& path, unsigned count) {
  UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return L"";
  LARGE_INTEGER size = {};
  GetFileSizeEx(file.Get(), &size);
  LARGE_INTEGER offset;
  // A file shorter than count is read from its start.
  offset.QuadPart = size.QuadPart > count ? size.QuadPart - count : 0;
  SetFilePointerEx(file.Get(), offset, nullptr, FILE_BEGIN);
  std::wstring text(count / 2, L'\0');
  DWORD got = 0;
  ReadFile(file.Get(), &text[0], count, &got, nullptr);
  text.resize(got / 2);
  return text;
}

// For the tag "a.exe:42" and the message "over": 2 * (19 + 2 + 8 + 2 + 4 + 2) = 74 bytes.
unsigned long long LineBytes(const std::wstring& message) {
  // Stamp (19), " (", tag, ") ", message, CR LF.
  return 2ull * (19 + 2 + OwnProcessTag().size() + 2 + message.size() + 2);
}

}  // namespace ssio::test
