/*
 * Finds out whether the module's log is being written, what stands in the way, and what its last
 * lines say. MakeLogReport gathers the facts once: the switch values, the path, the folder, the
 * state of the log and its .old file, and a tail read backwards through the handles Examine has
 * checked. Written and Problems derive their verdicts from those stored facts, so they need a
 * filled report but no further disk access. PrintLog and WriteLog turn the same report into
 * console text or JSON.
 */
#include "doctor/LogReport.h"

#include <windows.h>

#include <algorithm>

#include "doctor/Console.h"
#include "doctor/InputFile.h"
#include "doctor/RegistryNames.h"
#include "log/LogLocation.h"
#include "log/LogRoll.h"
#include "log/LogSwitch.h"
#include "log/SettingsRoot.h"
#include "win/UniqueHandle.h"

namespace ssio::doctor {
namespace {

// The doctor's own questions are logged like any process's, under its name.
const wchar_t kDoctorTag[] = L" (SyncOverlayDoctor.exe:";
constexpr size_t kStampChars = 19;  // yyyy-MM-dd HH:mm:ss
// How far back the tail looks for lines of other processes.
constexpr LONGLONG kTailChunk = 64 * 1024;
// Counted per file: with 64 KiB chunks this allows at most 64 reads, even if nearly all lines turn
// out to be the doctor's own.
constexpr LONGLONG kTailScanLimit = 4 * 1024 * 1024;

// The length test also protects compare, which throws when its start offset lies past the end of a
// short line.
bool IsDoctorLine(const std::wstring& line) {
  // "yyyy-MM-dd HH:mm:ss (SyncOverlayDoctor.exe:pid) ...": the tag follows the stamp.
  return line.size() > kStampChars && line.compare(kStampChars, wcslen(kDoctorTag), kDoctorTag) == 0;
}

// Sorts one log file into a state and leaves it open in handle when it is readable, so that the
// caller can read its tail. A missing file returns the LogFile as constructed.
LogFile Examine(const std::wstring& path, UniqueHandle& handle) {
  LogFile file;
  DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return file;
  }
  // An attribute query that failed for another reason, such as denied access, still comes here, so
  // the open decides the state. The file may also vanish between the two calls, which is why
  // not-found is handled again below.
  DWORD error = OpenInputFile(path, handle);
  switch (error) {
    case ERROR_SUCCESS: file.state = LogFileState::kReadable; break;
    case ERROR_DIRECTORY: file.state = LogFileState::kFolder; return file;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: file.state = LogFileState::kLocked; return file;
    case kInputIsLink: file.state = LogFileState::kLink; return file;
    case ERROR_FILE_NOT_FOUND: return file;
    default:
      file.state = LogFileState::kUnreadable;
      file.error = error;
      return file;
  }
  LARGE_INTEGER size = {};
  if (GetFileSizeEx(handle.Get(), &size)) file.size = size.QuadPart;
  // The module appends sharing everything; a holder that shares only
  // reading keeps it out. Asked of the checked file itself, changing nothing.
  UniqueHandle append(ReOpenFile(handle.Get(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0));
  // The doctor's own handle shares everything, so a sharing violation here comes from another
  // holder. Other failures, such as no right to append, do not count as locked.
  file.locked = !append && GetLastError() == ERROR_SHARING_VIOLATION;
  // UTF-16 of the module's lines has a zero byte in nearly every character.
  char head[512];
  // A file shorter than two bytes is not tested and keeps the default of utf16. The read moves the
  // file pointer, which does no harm because Tail seeks to an absolute position before each read.
  DWORD got = 0;
  if (file.size >= 2 && ReadFile(handle.Get(), head, sizeof head, &got, nullptr) && got >= 2)
    file.utf16 = std::find(head, head + got, '\0') != head + got;
  return file;
}

// The last lines of other processes, read back from the end a chunk at a
// time: the file may hold many runs and up to 100 MiB.
std::vector<std::wstring> Tail(HANDLE file, int64_t size, int lines, size_t& doctorLines) {
  // Lines are found from the back, so collecting stops as soon as enough are kept; the order is
  // turned round at the end. size is the value Examine took, so lines appended since then are not
  // seen.
  std::vector<std::wstring> kept;  // newest first
  std::wstring carry;              // the start of a line cut at a chunk's start
  // Offsets are kept even so that each read starts on a whole UTF-16 unit; an odd last byte is
  // ignored.
  LONGLONG end = size & ~1LL;
  while (end > 0 && kept.size() < size_t(lines) && size - end < kTailScanLimit) {
    LONGLONG start = std::max<LONGLONG>(0, end - kTailChunk) & ~1LL;
    LARGE_INTEGER at;
    at.QuadPart = start;
    std::wstring text(size_t((end - start) / 2), L'\0');
    DWORD got = 0;
    if (!SetFilePointerEx(file, at, nullptr, FILE_BEGIN) ||
        !ReadFile(file, &text[0], DWORD(text.size() * 2), &got, nullptr))
      break;
    text.resize(got / 2);
    // The carried piece is joined before the search, so a line cut by the chunk border is whole
    // again, and so is a line break whose \r and \n fell into different chunks.
    text += carry;
    size_t stop = text.size();
    for (;;) {
      // stop is where the text not yet split ends. For "a\r\nb\r\n" it goes from 6 to 4 (an empty
      // line, skipped), then to 1 (line "b"), and "a" is left as the carry. The test for 2 keeps
      // stop - 2 from wrapping round.
      size_t found = stop >= 2 ? text.rfind(L"\r\n", stop - 2) : std::wstring::npos;
      if (found == std::wstring::npos) break;
      std::wstring line = text.substr(found + 2, stop - found - 2);
      stop = found;
      if (line.empty()) continue;
      // Once enough lines are kept, the rest of this chunk is still walked to count the doctor's
      // lines. The count therefore covers the chunks read, not the whole file.
      if (IsDoctorLine(line)) ++doctorLines;
      else if (kept.size() < size_t(lines)) kept.push_back(line);
    }
    carry = text.substr(0, stop);
    end = start;
  }
  // The first line of the file has no line break before it, so it is still in carry. When the scan
  // stopped earlier, end is not 0 and carry may be half a line, so it is dropped.
  if (end == 0 && !carry.empty() && kept.size() < size_t(lines)) {
    if (IsDoctorLine(carry)) ++doctorLines;
    else kept.push_back(carry);
  }
  std::reverse(kept.begin(), kept.end());
  return kept;
}

// The key's error is looked at before the value's, so a missing key is not reported as a missing
// value.
std::wstring SwitchText(const StoredValue& value) {
  if (value.keyError != ERROR_SUCCESS) return L"key missing or unreadable (" + ErrorText(DWORD(value.keyError)) + L")";
  if (value.valueError != ERROR_SUCCESS) return L"no " + std::wstring(kLogSwitchValue) + L" value";
  std::wstring shown = value.type == REG_DWORD ? std::to_wstring(value.FirstFourBytes()) : L"\"" + value.Text() + L"\"";
  return std::wstring(kLogSwitchValue) + L" = " + shown + L" (" + RegTypeName(value.type) + L")" +
         (value.type == REG_DWORD ? L"" : L", not a DWORD, so it counts as on");
}

// An absent value gives an empty type and a null value. Types other than DWORD and the two string
// types are given as the number in their first four bytes, so a reader must look at "type" as
// well.
void WriteSwitch(const char* key, const StoredValue& value, JsonWriter& json) {
  json.BeginObject(key);
  json.Bool("present", value.Present());
  json.String("type", value.Present() ? RegTypeName(value.type) : L"");
  // As stored: a number for a DWORD, the text for a string.
  if (!value.Present()) json.Null("value");
  else if (value.type == REG_DWORD) json.Number("value", value.FirstFourBytes());
  else if (value.type == REG_SZ || value.type == REG_EXPAND_SZ) json.String("value", value.Text());
  else json.Number("value", value.FirstFourBytes());
  json.EndObject();
}

const wchar_t* StateName(LogFileState state) {
  switch (state) {
    case LogFileState::kAbsent: return L"absent";
    case LogFileState::kReadable: return L"readable";
    case LogFileState::kFolder: return L"folder";
    case LogFileState::kLocked: return L"locked";
    case LogFileState::kLink: return L"link";
    case LogFileState::kUnreadable: return L"unreadable";
  }
  return L"?";
}

// The console wording for a state. Only a readable file adds the notes on text form and locking,
// since Examine fills in those facts only after a successful open.
std::wstring FileText(const LogFile& file) {
  switch (file.state) {
    case LogFileState::kAbsent: return L"none yet";
    case LogFileState::kReadable:
      return SizeText(uint64_t(file.size)) + (file.utf16 ? L"" : L", NOT UTF-16 text as the module writes it") +
             (file.locked ? L", held open by another process that lets no one else write it" : L"");
    case LogFileState::kFolder: return L"a FOLDER stands in its place";
    case LogFileState::kLocked: return L"held open by another process that shares it with no one";
    case LogFileState::kLink: return L"a link (or a file with more than one name): not read";
    case LogFileState::kUnreadable: return L"cannot be read: " + ErrorText(file.error);
  }
  return L"?";
}

}  // namespace

// An absent file does not count against writing, but a missing folder does. A file that is
// readable here still gives false when another process keeps appenders out or its text is not
// UTF-16.
bool LogReport::Written() const {
  return on && folderExists &&
         (file.state == LogFileState::kAbsent ||
          (file.state == LogFileState::kReadable && file.utf16 && !file.locked));
}

// Empty when the switch is off or there is no path, because then no log is expected. A readable
// file can give two problems at once, being locked and not being UTF-16.
std::vector<std::wstring> LogReport::Problems() const {
  std::vector<std::wstring> problems;
  if (!on || path.empty()) return problems;
  if (!folderExists) problems.push_back(L"the log folder is missing: the module creates no folder, so no line is written");
  switch (file.state) {
    case LogFileState::kFolder:
      problems.push_back(L"a folder named like the log file stands in its place, so the module cannot open the log "
                         L"and writes no line: remove that folder");
      break;
    case LogFileState::kLocked:
      problems.push_back(L"another process holds the log file open and shares it with no one, so the module cannot "
                         L"open it and writes no line: close that program");
      break;
    case LogFileState::kLink:
      problems.push_back(L"the log file is a link or has more than one name; the doctor does not read through it");
      break;
    case LogFileState::kUnreadable:
      problems.push_back(L"the log file cannot be read (" + ErrorText(file.error) + L")");
      break;
    case LogFileState::kReadable:
      if (file.locked)
        problems.push_back(L"another process holds the log file open and lets no one else write it, so the module "
                           L"writes no line: close that program");
      if (!file.utf16)
        problems.push_back(L"the log file is not UTF-16 text as the module writes it (another program wrote or "
                           L"converted it); the module appends UTF-16 lines after it, which its readers will not show "
                           L"right: delete the file");
      break;
    case LogFileState::kAbsent: break;
  }
  return problems;
}

LogReport MakeLogReport(int tailLines) {
  LogReport report;
  // The module reads the 64-bit view, so 32- and 64-bit hosts agree.
  report.userSwitch = ReadStoredValue(HKEY_CURRENT_USER, kSettingsKey, kLogSwitchValue, KEY_WOW64_64KEY);
  // Kept for display only; neither stored value is used to work out report.on, which comes from
  // IsLogSwitchedOn below.
  report.machineSwitch = ReadStoredValue(HKEY_LOCAL_MACHINE, kSettingsKey, kLogSwitchValue, KEY_WOW64_64KEY);
  // This process has not run DllInstall, so its settings root is HKCU, as
  // Explorer's is.
  report.on = IsLogSwitchedOn();
  // Without a path there is nothing to examine, so the report goes back with the switch facts
  // filled in and the file facts at their defaults.
  report.path = FindLogPath();
  if (report.path.empty()) return report;
  std::wstring folder = report.path.substr(0, report.path.find_last_of(L'\\'));
  DWORD attributes = GetFileAttributesW(folder.c_str());
  report.folderExists = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
  // Both handles live until the tail is taken, so Tail reads the very file that was checked
  // instead of opening the path again, when something else could stand there.
  UniqueHandle file, old;
  report.file = Examine(report.path, file);
  report.old = Examine(report.path + kOldLogSuffix, old);
  if (tailLines > 0 && file && report.file.utf16)
    report.tail = Tail(file.Get(), report.file.size, tailLines, report.doctorLines);
  // Too few lines of others in the log: the rest come from the .old one.
  if (tailLines > 0 && old && report.old.utf16 && report.tail.size() < size_t(tailLines)) {
    // Asks only for what is lacking: with 20 lines wanted and 5 found in the log, 15 come from
    // .old. They are older, so they go in front, and the doctor's lines are added to the same
    // count.
    std::vector<std::wstring> earlier =
        Tail(old.Get(), report.old.size, tailLines - int(report.tail.size()), report.doctorLines);
    report.tail.insert(report.tail.begin(), earlier.begin(), earlier.end());
  }
  return report;
}

// Builds the whole text first and prints it in one call. The path and the log lines go through
// Visible here, while WriteLog passes them to the JSON writer as they are.
void PrintLog(const LogReport& report) {
  std::wstring out = L"Log switch, read from HKCU\\" + std::wstring(kSettingsKey) +
                     L" (64-bit view), Explorer's settings root: " + SwitchText(report.userSwitch) + L"\n";
  out += L"  the switch is " + std::wstring(report.on ? L"ON" : L"off") +
         L" (absent, unreadable or not a DWORD counts as on; only a DWORD 0 switches it off)\n";
  out += L"  HKLM\\" + std::wstring(kSettingsKey) + L": " + SwitchText(report.machineSwitch) +
         L"; read only by an installer's own process after DllInstall with \"S\"\n";
  if (report.path.empty()) {
    out += L"Log path: none (the application-data folder cannot be found): no log is kept\n";
  } else {
    out += L"Log path: " + Visible(report.path) + L"\n";
    out += L"  folder " + std::wstring(report.folderExists ? L"exists" : L"is MISSING") + L"\n";
    out += L"  file: " + FileText(report.file) + L" (rolled to .old above " + SizeText(kLogRollSize) + L")\n";
    out += L"  .old: " + FileText(report.old) + L"\n";
  }
  for (const std::wstring& problem : report.Problems()) out += L"note: " + problem + L"\n";
  out += L"Lines are written: " + std::wstring(report.Written() ? L"yes" : L"no") + L"\n";
  out += L"Cost: ";
  out += report.Written()
             ? L"every handler call in every process that shows files (Explorer, file dialogs) formats, writes and "
               L"flushes a line to disk. Measured under Wine: why --tree over 20,207 items took 52 s with the log on "
               L"and 26.6 s with it off, and wrote 16 MB. Switch it off (" + std::wstring(kLogSwitchValue) + L" DWORD 0) when not diagnosing.\n"
             : L"none: no line is written.\n";
  // Stated even when no tail follows, so that a log holding only the doctor's lines does not look
  // empty.
  if (report.doctorLines > 0)
    out += L"Left out of the tail: " + std::to_wstring(report.doctorLines) +
           L" lines of this doctor's own questions (SyncOverlayDoctor.exe)\n";
  if (!report.tail.empty()) {
    out += L"Last " + std::to_wstring(report.tail.size()) + L" lines of other processes:\n";
    for (const std::wstring& line : report.tail) out += L"  " + Visible(line) + L"\n";
  }
  Print(out);
}

// Writes its keys into an object the caller has already begun and must end. The "locked" flag and
// the file state "locked" differ: the flag means the file could be read but not opened for
// appending, the state means it could not be opened at all.
void WriteLog(const LogReport& report, JsonWriter& json) {
  WriteSwitch("userSwitch", report.userSwitch, json);
  WriteSwitch("machineSwitch", report.machineSwitch, json);
  json.String("switchRoot", L"HKCU");
  json.Bool("on", report.on);
  json.String("path", report.path);
  json.Bool("folderExists", report.folderExists);
  json.Bool("fileExists", report.file.state != LogFileState::kAbsent);
  json.String("fileState", StateName(report.file.state));
  json.Number("size", report.file.size);
  json.String("sizeText", SizeText(uint64_t(report.file.size)));
  json.Bool("utf16", report.file.utf16);
  json.Bool("locked", report.file.locked);
  json.Bool("oldExists", report.old.state != LogFileState::kAbsent);
  json.String("oldState", StateName(report.old.state));
  json.Number("oldSize", report.old.size);
  json.Bool("written", report.Written());
  json.Bool("costly", report.Written());
  json.BeginArray("problems");
  for (const std::wstring& problem : report.Problems()) json.String(problem);
  json.EndArray();
  json.Number("doctorLinesLeftOut", int64_t(report.doctorLines));
  json.BeginArray("tail");
  for (const std::wstring& line : report.tail) json.String(line);
  json.EndArray();
}

}  // namespace ssio::doctor
