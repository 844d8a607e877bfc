#include "log/DiagnosticLog.h"

#include <windows.h>

#include <cstdarg>
#include <cwchar>
#include <memory>
#include <new>

#include "win/CriticalSection.h"
#include "win/LastErrorKeeper.h"
#include "win/ReturnOnThrow.h"
#include "log/AppendLock.h"
#include "log/Clock.h"
#include "log/LogFile.h"
#include "log/LogLocation.h"
#include "log/LogRoll.h"
#include "log/LogSwitch.h"
#include "text/strfmt.h"

namespace ssio {
namespace {

static_assert(sizeof(wchar_t) == 2, "the log file holds UTF-16 units as they are in memory");

// Elevated and high-integrity programs keep their log too. The folder is
// writable by the user's unelevated programs, which is what made the log a
// lever; but every write, rename and delete now goes through handles that
// were checked to be the log's own file in the log's own folder (LogFile),
// so what a same-user program plants there can at most make this process
// keep no log. What such a process writes is its own lines, which that user
// may read anyway. Dropping the log for them would instead lose the lines
// of the file dialogs of elevated programs, where support needs them too.

// A path is the user's text, and a file name may hold CR, LF, ESC and the
// like: written as they are, they would start a line that looks like one of
// ours, or steer the terminal of whoever reads the log. They are written as
// \xNN instead; every other character stays as it is.
bool IsControlCharacter(wchar_t c) { return c < 0x20 || c == 0x7F; }

bool HasControlCharacter(const wchar_t* text, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    if (IsControlCharacter(text[i])) return true;
  }
  return false;
}

void AppendEscaped(WideTextBuilder& out, const wchar_t* text, uint32_t count) {
  uint32_t runStart = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (!IsControlCharacter(text[i])) continue;
    out.AppendText(text + runStart, i - runStart);
    out.AppendFormat(L"\\x%02X", unsigned(text[i]));
    runStart = i + 1;
  }
  out.AppendText(text + runStart, count - runStart);
}

const wchar_t kStartMarker[] = L"=== start ===";
const wchar_t kEndMarker[] = L"==== end ====";

// The log of this process. Its caller holds the process's log lock for
// every call, and nothing here calls back into the public entry points:
// every line, the markers too, goes through the one private write.
class DiagnosticLog {
 public:
  DiagnosticLog() = default;
  DiagnosticLog(const DiagnosticLog&) = delete;
  DiagnosticLog& operator=(const DiagnosticLog&) = delete;

  // Finds the file and the process tag; without a path the log stays off.
  void Locate();
  bool Enabled() const { return m_enabled; }
  // The caller's message (a wide format of the module's formatter).
  void Message(const wchar_t* format, va_list args);
  // Applies the switch.
  void Refresh();
  // The end marker, when a file is open, and the file let go.
  void Close();
  const std::wstring& Path() const { return m_logPath; }

 private:
  // A line written in the middle of a roll, or of following another
  // process's roll, may start neither again.
  enum class Step { kLine, kInRoll };

  bool OpenLogFile(Step step);
  void CloseLogFile();
  void WriteMarker(const wchar_t* marker, Step step);
  // The private write: one line (ending in CR LF), appended and flushed.
  void WriteLogLine(const wchar_t* text, size_t count, Step step);
  bool ReadyForLine(Step step);
  void RollLogIfLarge();
  void StartLine(WideTextBuilder& line) const;
  // Drops the file without the end marker (see ReadyForLine).
  void LetGoOfFile() { m_file.Close(); }
  // A check failed: the file is let go and the log stays off.
  void Refuse();

  std::wstring m_logPath;
  std::wstring m_folderPath;
  std::wstring m_processTag;
  bool m_enabled = false;
  // The folder or the file failed a check: no log in this process until
  // the switch is seen off and then on again.
  bool m_refused = false;
  LogFile m_file;
  AppendLock m_appendLock;
};

void DiagnosticLog::Locate() {
  const bool located = ReturnOnThrow(false, [&] {
    m_processTag = CurrentProcessTag();
    m_logPath = FindLogPath();
    if (m_logPath.empty()) return true;
    m_folderPath = m_logPath.substr(0, m_logPath.find_last_of(L'\\'));
    m_appendLock.Attach(m_logPath);
    return true;
  });
  if (!located) m_logPath.clear();
}

// The stamp and the tag are arguments, so a '%' in them is printed as it is.
void DiagnosticLog::StartLine(WideTextBuilder& line) const {
  char stamp[kTimestampBufferSize];
  FormatLocalTimestamp(UnixSecondsToLocalTime(CurrentUnixSeconds()), stamp);
  line.AppendFormat(L"%S (%s) ", stamp, m_processTag.c_str());
}

// The line is formatted straight into one text, message and all, and
// written from there: a line of the usual length takes no heap block.
void DiagnosticLog::Message(const wchar_t* format, va_list args) {
  if (!m_enabled) return;
  WideTextBuilder line;
  StartLine(line);
  const uint32_t messageStart = line.Length();
  line.AppendFormatV(format, args);
  if (line.Failed()) return;
  if (HasControlCharacter(line.Data() + messageStart, line.Length() - messageStart)) {
    WideTextBuilder escaped;
    escaped.AppendText(line.Data(), messageStart);
    AppendEscaped(escaped, line.Data() + messageStart, line.Length() - messageStart);
    escaped.AppendText(L"\r\n", 2);
    if (escaped.Failed()) return;
    WriteLogLine(escaped.Data(), escaped.Length(), Step::kLine);
    return;
  }
  line.AppendText(L"\r\n", 2);
  if (line.Failed()) return;
  WriteLogLine(line.Data(), line.Length(), Step::kLine);
}

void DiagnosticLog::WriteMarker(const wchar_t* marker, Step step) {
  if (!m_enabled) return;
  // A throw (out of memory) drops the marker, as it drops any line.
  ReturnOnThrow([&] {
    WideTextBuilder line;
    StartLine(line);
    line.AppendText(marker, static_cast<uint32_t>(wcslen(marker)));
    line.AppendText(L"\r\n", 2);
    if (line.Failed()) return;
    WriteLogLine(line.Data(), line.Length(), step);
  });
}

void DiagnosticLog::Refresh() {
  bool on = IsLogSwitchedOn();
  // Seen off, the switch has turned: a refusal is forgotten.
  if (!on) m_refused = false;
  if (on == m_enabled) return;
  if (on) {
    if (m_refused) return;
    // On first, so that the start marker passes.
    m_enabled = true;
    m_enabled = OpenLogFile(Step::kLine);
  } else {
    // Still on while closing, so that the end marker passes.
    CloseLogFile();
    m_enabled = false;
  }
}

void DiagnosticLog::Close() {
  CloseLogFile();
  LetGoOfFile();
}

void DiagnosticLog::Refuse() {
  LetGoOfFile();
  m_refused = true;
  m_enabled = false;
}

bool DiagnosticLog::OpenLogFile(Step step) {
  if (m_file.IsOpen()) return true;
  if (m_refused || m_logPath.empty()) return false;
  switch (m_file.Open(m_folderPath)) {
    case LogOpen::kOpened: break;
    case LogOpen::kUnavailable: return false;
    case LogOpen::kRefused:
      Refuse();
      return false;
  }
  WriteMarker(kStartMarker, step);
  return m_file.IsOpen();
}

void DiagnosticLog::CloseLogFile() {
  if (!m_file.IsOpen()) return;
  WriteMarker(kEndMarker, Step::kLine);
  // The marker's own write may have found the file deleted and let it go.
  LetGoOfFile();
}

void DiagnosticLog::WriteLogLine(const wchar_t* text, size_t count, Step step) {
  if (!m_enabled || !m_file.IsOpen()) return;
  // The line, and the roll it may bring, under the lock of every process
  // that writes this file: one write per line, so appends of other
  // processes land between lines, never inside one, and no other process
  // writes between the crossing line and the end marker or finds the
  // folder between the rename and the new file. The mutex is recursive, so
  // the markers of a roll take it again.
  AppendLockScope appendLock(m_appendLock);
  if (!ReadyForLine(step)) return;
  m_file.Append(text, static_cast<uint32_t>(count * sizeof(wchar_t)));
  m_file.Flush();
  if (step == Step::kLine) RollLogIfLarge();
}

// Before a line: false when it must be dropped. A file above the roll size
// that is no longer the log was rolled by another process, which made a new
// one: this process continues there (with its start marker). A full file
// that is still the log is rolled after this line.
bool DiagnosticLog::ReadyForLine(Step step) {
  LogFileState state;
  if (!m_file.QueryState(state)) return true;
  if (state.size <= kLogRollSize) {
    if (!state.gone) return true;
    // Someone deleted the file while we hold it open. It is let go without
    // the end marker: the marker would land in a file that is going away,
    // and writing it would run this test on the same file again from inside
    // the close. The log stays on without a file until the switch turns.
    LetGoOfFile();
    return false;
  }
  if (step == Step::kInRoll || (!state.gone && m_file.IsStillTheLog())) return true;
  LetGoOfFile();
  // The start marker in the new file asks nothing of this kind again.
  OpenLogFile(Step::kInRoll);
  return m_file.IsOpen();
}

// Renames a file above kLogRollSize to ".old" (deletes it when that fails),
// through the open handle, and starts a new one. The markers it writes are
// written as part of the roll, so they start no second one.
void DiagnosticLog::RollLogIfLarge() {
  if (!m_file.IsOpen()) return;
  LogFileState state;
  if (!m_file.QueryState(state) || state.size <= kLogRollSize) return;
  AppendLockScope appendLock(m_appendLock);
  // A file another process rolled already is followed at the next line.
  if (state.gone || !m_file.IsStillTheLog()) return;
  // The end marker becomes the last line of the full file.
  WriteMarker(kEndMarker, Step::kInRoll);
  if (!m_file.IsOpen()) return;
  // An existing .old is kept, and the full file is deleted instead; one
  // that can be neither renamed nor deleted is opened again, and the next
  // line tries once more.
  if (m_file.MoveAside() == LogMove::kRefused) {
    Refuse();
    return;
  }
  LetGoOfFile();
  OpenLogFile(Step::kInRoll);
}

// The process's one log, and the lock that guards it. The lock lives from
// the module's load to its unload, the log from EnsureLogCreated to
// DestroyLog; each entry point below takes the lock once. The lock is
// always taken before a handle's own lock, never after.
class ProcessLog {
 public:
  template <class Body>
  void With(Body&& body) {
    CriticalSectionLock lock(m_lock);
    if (m_log == nullptr) return;
    // The host's last error survives the log's own system calls: a line
    // is logged in the middle of the host's work.
    LastErrorKeeper keepError;
    body(*m_log);
  }

  void Create() {
    CriticalSectionLock lock(m_lock);
    if (m_log != nullptr) return;
    LastErrorKeeper keepError;
    m_log.reset(new (std::nothrow) DiagnosticLog());
    if (m_log == nullptr) return;
    m_log->Locate();
    // A throw leaves the state as far as it got.
    ReturnOnThrow([&] { m_log->Refresh(); });
  }

  void Destroy() {
    CriticalSectionLock lock(m_lock);
    if (m_log == nullptr) return;
    LastErrorKeeper keepError;
    m_log->Close();
    m_log.reset();
  }

 private:
  CriticalSection m_lock;
  std::unique_ptr<DiagnosticLog> m_log;
};

// Static storage: made when the module is loaded, deleted when it is
// unloaded, after DllMain's process detach has destroyed the log.
ProcessLog g_processLog;

}  // namespace

void LogMessage(const wchar_t* format, ...) {
  if (format == nullptr) return;
  va_list args;
  va_start(args, format);
  // A throw (out of memory) drops the line.
  g_processLog.With([&](DiagnosticLog& log) { ReturnOnThrow([&] { log.Message(format, args); }); });
  va_end(args);
}

void EnsureLogCreated() { g_processLog.Create(); }

bool RefreshLog() {
  bool on = false;
  g_processLog.With([&](DiagnosticLog& log) {
    // A throw leaves the state as far as it got.
    ReturnOnThrow([&] { log.Refresh(); });
    on = log.Enabled();
  });
  return on;
}

void DestroyLog() { g_processLog.Destroy(); }

std::wstring LogFilePath() {
  std::wstring path;
  g_processLog.With([&](DiagnosticLog& log) { ReturnOnThrow([&] { path = log.Path(); }); });
  return path;
}

}  // namespace ssio
