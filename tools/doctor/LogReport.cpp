#include "doctor/LogReport.h"

#include <windows.h>

#include <algorithm>

#include "doctor/Console.h"
#include "doctor/RegistryNames.h"
#include "win/UniqueHandle.h"
#include "log/DiagnosticLog.h"
#include "log/LogLocation.h"
#include "log/LogRoll.h"
#include "log/SettingsRoot.h"
#include "log/LogSwitch.h"

namespace ssio::doctor {
namespace {

bool FileSize(const std::wstring& path, int64_t& size) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return false;
  size = (int64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  return !(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The last lines of the UTF-16 log, read from its tail only: the file may
// hold many runs and up to 100 MiB.
std::vector<std::wstring> Tail(const std::wstring& path, int lines) {
  std::vector<std::wstring> all;
  UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return all;
  LARGE_INTEGER size = {};
  if (!GetFileSizeEx(file.Get(), &size)) return all;
  const LONGLONG tailBytes = 64 * 1024;
  LARGE_INTEGER start;
  start.QuadPart = size.QuadPart > tailBytes ? (size.QuadPart - tailBytes) & ~1LL : 0;
  if (!SetFilePointerEx(file.Get(), start, nullptr, FILE_BEGIN)) return all;
  std::wstring text(size_t(std::min(size.QuadPart, tailBytes) / 2), L'\0');
  DWORD got = 0;
  if (!text.empty() && !ReadFile(file.Get(), &text[0], DWORD(text.size() * 2), &got, nullptr)) return all;
  text.resize(got / 2);
  for (size_t from = 0; from < text.size();) {
    size_t end = text.find(L"\r\n", from);
    if (end == std::wstring::npos) end = text.size();
    all.push_back(text.substr(from, end - from));
    from = end + 2;
  }
  if (start.QuadPart > 0 && !all.empty()) all.erase(all.begin());  // cut mid-line
  if (all.size() > size_t(lines)) all.erase(all.begin(), all.end() - lines);
  return all;
}

std::wstring SwitchText(const StoredValue& value) {
  if (value.keyError != ERROR_SUCCESS) return L"key missing or unreadable (" + ErrorText(DWORD(value.keyError)) + L")";
  if (value.valueError != ERROR_SUCCESS) return L"no ShellExtLog value";
  std::wstring shown = value.type == REG_DWORD ? std::to_wstring(value.FirstFourBytes()) : L"\"" + value.Text() + L"\"";
  return L"ShellExtLog = " + shown + L" (" + RegTypeName(value.type) + L")" +
         (value.type == REG_DWORD ? L"" : L", not a DWORD, so it counts as on");
}

void WriteSwitch(const char* key, const StoredValue& value, JsonWriter& json) {
  json.BeginObject(key);
  json.Bool("present", value.Present());
  json.String("type", value.Present() ? RegTypeName(value.type) : L"");
  json.Number("value", value.FirstFourBytes());
  json.EndObject();
}

}  // namespace

LogReport MakeLogReport(int tailLines) {
  LogReport report;
  // The module reads the 64-bit view, so 32- and 64-bit hosts agree.
  report.userSwitch = ReadStoredValue(HKEY_CURRENT_USER, kSettingsKey, kLogSwitchValue, KEY_WOW64_64KEY);
  report.machineSwitch = ReadStoredValue(HKEY_LOCAL_MACHINE, kSettingsKey, kLogSwitchValue, KEY_WOW64_64KEY);
  // This process has not run DllInstall, so its settings root is HKCU, as
  // Explorer's is.
  report.on = IsLogSwitchedOn();
  report.path = FindLogPath();
  if (!report.path.empty()) {
    std::wstring folder = report.path.substr(0, report.path.find_last_of(L'\\'));
    DWORD attributes = GetFileAttributesW(folder.c_str());
    report.folderExists = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    report.fileExists = FileSize(report.path, report.size);
    report.oldExists = FileSize(report.path + kOldLogSuffix, report.oldSize);
    if (tailLines > 0 && report.fileExists) report.tail = Tail(report.path, tailLines);
  }
  return report;
}

void PrintLog(const LogReport& report) {
  std::wstring out = L"Log switch, read from HKCU\\" + std::wstring(kSettingsKey) +
                     L" (64-bit view), Explorer's settings root: " + SwitchText(report.userSwitch) + L"\n";
  out += L"  the log is " + std::wstring(report.on ? L"ON" : L"off") +
         L" (absent, unreadable or not a DWORD counts as on; only a DWORD 0 switches it off)\n";
  out += L"  HKLM\\" + std::wstring(kSettingsKey) + L": " + SwitchText(report.machineSwitch) +
         L"; read only by an installer's own process after DllInstall with \"S\"\n";
  if (report.path.empty()) {
    out += L"Log path: none (the application-data folder cannot be found): no log is kept\n";
  } else {
    out += L"Log path: " + report.path + L"\n";
    out += L"  folder " + std::wstring(report.folderExists ? L"exists" : L"is MISSING: the module creates no folder, so no log is kept") + L"\n";
    out += report.fileExists ? L"  file: " + std::to_wstring(report.size) + L" bytes (rolled to .old above " +
                                   std::to_wstring(kLogRollSize) + L")\n"
                             : std::wstring(L"  file: none yet\n");
    out += report.oldExists ? L"  .old: " + std::to_wstring(report.oldSize) + L" bytes\n" : std::wstring(L"  .old: none\n");
  }
  out += L"Cost: ";
  out += report.on && report.folderExists
             ? L"while the log is on, every handler call in every process that shows files (Explorer, file dialogs) "
               L"formats, writes and flushes a line to disk: a folder of 1,000 items shown once writes about 5,000 "
               L"lines. Switch it off (ShellExtLog DWORD 0) when not diagnosing.\n"
             : L"none: no line is written.\n";
  if (!report.tail.empty()) {
    out += L"Last " + std::to_wstring(report.tail.size()) + L" lines:\n";
    for (const std::wstring& line : report.tail) out += L"  " + line + L"\n";
  }
  Print(out);
}

void WriteLog(const LogReport& report, JsonWriter& json) {
  WriteSwitch("userSwitch", report.userSwitch, json);
  WriteSwitch("machineSwitch", report.machineSwitch, json);
  json.String("switchRoot", L"HKCU");
  json.Bool("on", report.on);
  json.String("path", report.path);
  json.Bool("folderExists", report.folderExists);
  json.Bool("fileExists", report.fileExists);
  json.Number("size", report.size);
  json.Bool("oldExists", report.oldExists);
  json.Number("oldSize", report.oldSize);
  json.Bool("costly", report.on && report.folderExists);
  json.BeginArray("tail");
  for (const std::wstring& line : report.tail) json.String(line);
  json.EndArray();
}

}  // namespace ssio::doctor
