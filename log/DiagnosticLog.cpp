#include "log/DiagnosticLog.h"

#include <windows.h>

#include <cstdarg>
#include <new>

#include "win/LastErrorKeeper.h"
#include "win/ReturnOnThrow.h"
#include "log/AppendLock.h"
#include "log/Clock.h"
#include "log/LogFile.h"
#include "log/LogLocation.h"
#include "log/LogLock.h"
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

struct DiagnosticLog {
  std::wstring logPath;
  std::wstring folderPath;
  std::wstring processTag;
  bool enabled = false;
  bool rolling = false;
  // The folder or the file failed a check: no log in this process until
  // the switch is seen off and then on again.
  bool refused = false;
  LogFile file;
  AppendLock appendLock;
};

// Null before creation and after destruction; read and written only under
// the log lock.
DiagnosticLog* g_log = nullptr;

// The line is formatted straight into one text, message and all, and
// written from there: a line of the usual length takes no heap block.
void FormatAndWrite(const wchar_t* format, va_list args) {
  char stamp[kTimestampBufferSize];
  FormatLocalTimestamp(UnixSecondsToLocalTime(CurrentUnixSeconds()), stamp);
  WideTextBuilder line;
  // The stamp and the tag are arguments, so a '%' in them is printed as it is.
  line.AppendFormat(L"%S (%s) ", stamp, g_log->processTag.c_str());
  line.AppendFormatV(format, args);
  line.AppendText(L"\r\n", 2);
  if (line.Failed()) return;
  WriteLogUnits(line.Data(), line.Length());
}

// Drops the file without the end marker (see WriteLogUnits).
void LetGoOfFile(DiagnosticLog& log) { log.file.Close(); }

// A check failed: the file is let go and the log stays off.
void Refuse(DiagnosticLog& log) {
  LetGoOfFile(log);
  log.refused = true;
  log.enabled = false;
}

void LocateLog(DiagnosticLog& log) {
  log.processTag = CurrentProcessTag();
  log.logPath = FindLogPath();
  if (log.logPath.empty()) return;
  log.folderPath = log.logPath.substr(0, log.logPath.find_last_of(L'\\'));
  log.appendLock.Attach(log.logPath);
}

class RollingScope {
 public:
  explicit RollingScope(DiagnosticLog& log) : m_log(log) { m_log.rolling = true; }
  ~RollingScope() { m_log.rolling = false; }
  RollingScope(const RollingScope&) = delete;
  RollingScope& operator=(const RollingScope&) = delete;

 private:
  DiagnosticLog& m_log;
};

// Before a line: false when it must be dropped. A file above the roll size
// that is no longer the log was rolled by another process, which made a new
// one: this process continues there (with its start marker). A full file
// that is still the log is rolled after this line.
bool ReadyForLine(DiagnosticLog& log) {
  LogFileState state;
  if (!log.file.QueryState(state)) return true;
  if (state.size <= kLogRollSize) {
    if (!state.gone) return true;
    // Someone deleted the file while we hold it open. It is let go without
    // the end marker: the marker would land in a file that is going away,
    // and writing it would run this test on the same file again from inside
    // the close. The log stays on without a file until the switch turns.
    LetGoOfFile(log);
    return false;
  }
  if (log.rolling || (!state.gone && log.file.IsStillTheLog())) return true;
  LetGoOfFile(log);
  {
    // The start marker in the new file asks nothing of this kind again.
    RollingScope following(log);
    OpenLogFile();
  }
  return log.file.IsOpen();
}

}  // namespace

void LogMessage(const wchar_t* format, ...) {
  CriticalSectionLock lock(LogLock());
  if (g_log == nullptr || !g_log->enabled || format == nullptr) return;
  // The host's last error survives the log's own system calls: a line is
  // logged in the middle of the host's work.
  LastErrorKeeper keepError;
  va_list args;
  va_start(args, format);
  // A throw (out of memory) drops the line.
  ReturnOnThrow([&] { FormatAndWrite(format, args); });
  va_end(args);
}

void EnsureLogCreated() {
  CriticalSectionLock lock(LogLock());
  if (g_log != nullptr) return;
  LastErrorKeeper keepError;
  DiagnosticLog* log = new (std::nothrow) DiagnosticLog();
  if (log == nullptr) return;
  // Published at once: applying the switch logs through it.
  g_log = log;
  // Without a path the log stays off.
  if (!ReturnOnThrow(false, [&] { LocateLog(*log); return true; })) log->logPath.clear();
  RefreshLog();
}

bool RefreshLog() {
  CriticalSectionLock lock(LogLock());
  if (g_log == nullptr) return false;
  LastErrorKeeper keepError;
  // A throw leaves the state as far as it got.
  ReturnOnThrow([&] {
    bool on = IsLogSwitchedOn();
    // Seen off, the switch has turned: a refusal is forgotten.
    if (!on) g_log->refused = false;
    if (on == g_log->enabled) return;
    if (on) {
      if (g_log->refused) return;
      // On first, so that the start marker passes.
      g_log->enabled = true;
      g_log->enabled = OpenLogFile();
    } else {
      // Still on while closing, so that the end marker passes.
      CloseLogFile();
      g_log->enabled = false;
    }
  });
  return g_log->enabled;
}

void DestroyLog() {
  CriticalSectionLock lock(LogLock());
  if (g_log == nullptr) return;
  LastErrorKeeper keepError;
  CloseLogFile();
  DiagnosticLog* log = g_log;
  g_log = nullptr;
  LetGoOfFile(*log);
  delete log;
}

bool OpenLogFile() {
  CriticalSectionLock lock(LogLock());
  if (g_log == nullptr) return false;
  if (g_log->file.IsOpen()) return true;
  if (g_log->refused || g_log->logPath.empty()) return false;
  switch (g_log->file.Open(g_log->folderPath)) {
    case LogOpen::kOpened: break;
    case LogOpen::kUnavailable: return false;
    case LogOpen::kRefused:
      Refuse(*g_log);
      return false;
  }
  LogMessage(L"=== start ===");
  return g_log->file.IsOpen();
}

void CloseLogFile() {
  CriticalSectionLock lock(LogLock());
  if (g_log == nullptr || !g_log->file.IsOpen()) return;
  LogMessage(L"==== end ====");
  // The marker's own write may have found the file deleted and let it go.
  LetGoOfFile(*g_log);
}

void WriteLogLine(const std::wstring& line) {
  std::wstring text;
  const bool made = ReturnOnThrow(false, [&] {
    text.reserve(line.size() + 2);
    text += line;
    text += L"\r\n";
    return true;
  });
  if (made) WriteLogUnits(text.data(), text.size());
}

void WriteLogUnits(const wchar_t* text, size_t count) {
  CriticalSectionLock lock(LogLock());
  if (g_log == nullptr || !g_log->enabled || !g_log->file.IsOpen()) return;
  // The line, and the roll it may bring, under the lock of every process
  // that writes this file: one write per line, so appends of other
  // processes land between lines, never inside one, and no other process
  // writes between the crossing line and the end marker or finds the
  // folder between the rename and the new file. The mutex is recursive, so
  // the markers of a roll take it again.
  AppendLockScope appendLock(g_log->appendLock);
  if (!ReadyForLine(*g_log)) return;
  g_log->file.Append(text, static_cast<uint32_t>(count * sizeof(wchar_t)));
  g_log->file.Flush();
  RollLogIfLarge();
}

void RollLogIfLarge() {
  CriticalSectionLock lock(LogLock());
  if (g_log == nullptr || !g_log->file.IsOpen() || g_log->rolling) return;
  // The markers logged while rolling must not start a second roll.
  RollingScope rolling(*g_log);
  LogFileState state;
  if (!g_log->file.QueryState(state) || state.size <= kLogRollSize) return;
  AppendLockScope appendLock(g_log->appendLock);
  // A file another process rolled already is followed at the next line.
  if (state.gone || !g_log->file.IsStillTheLog()) return;
  // The end marker becomes the last line of the full file.
  LogMessage(L"==== end ====");
  if (!g_log->file.IsOpen()) return;
  // An existing .old is kept, and the full file is deleted instead; one
  // that can be neither renamed nor deleted is opened again, and the next
  // line tries once more.
  if (g_log->file.MoveAside() == LogMove::kRefused) {
    Refuse(*g_log);
    return;
  }
  LetGoOfFile(*g_log);
  OpenLogFile();
}

std::wstring LogFilePath() {
  CriticalSectionLock lock(LogLock());
  if (g_log == nullptr) return std::wstring();
  return ReturnOnThrow(std::wstring(), [&] { return g_log->logPath; });
}

}  // namespace ssio
