/*
 * Builds the two texts the log is set up with: the process tag and the file's full path.
 */
#include "log/LogLocation.h"

#include <windows.h>
#include <shlobj.h>

#include "log/LogRoll.h"
#include "text/strfmt.h"

namespace ssio {

std::wstring ProcessTagFor(const std::wstring& executablePath, unsigned long processId) {
  size_t slash = executablePath.find_last_of(L"\\/");
  // In C:\Windows\explorer.exe the last separator is at 10, so the name starts at 11.
  std::wstring name = slash == std::wstring::npos ? executablePath : executablePath.substr(slash + 1);
  return FormatWide(L"%s:%d", name.c_str(), static_cast<int>(processId));
}

std::wstring CurrentProcessTag() {
  // A failing or cut name leaves what the call put in the buffer.
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  path[MAX_PATH - 1] = L'\0';
  return ProcessTagFor(path, GetCurrentProcessId());
}

std::wstring FindLogPath() {
  wchar_t folder[MAX_PATH] = {};
  if (!SHGetSpecialFolderPathW(nullptr, folder, CSIDL_APPDATA, FALSE)) return std::wstring();
  folder[MAX_PATH - 1] = L'\0';
  // LocateLog cuts this at the last backslash to get the folder, so the file name must stay last.
  return std::wstring(folder) + L"\\" + kLogFolderName + L"\\" + kLogFileName;
}

}  // namespace ssio
