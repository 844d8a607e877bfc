#include "log/DiagnosticLog.h"

#include <windows.h>

#include <cstdarg>
#include <memory>
#include <new>

#include "fs/Handle.h"
#include "win/LastErrorKeeper.h"
#include "win/ReturnOnThrow.h"
#include "log/AppendLock.h"
#include "log/Clock.h"
#include "log/LogLocation.h"
#include "log/LogLock.h"
#include "log/LogSwitch.h"
#include "text/strfmt.h"

namespace ssio {
namespace {

static_assert(sizeof(wchar_t) == 2, "the log file holds UTF-16 units as they are in memory");

// Not mode 9, whose write position is put at the end once, at the open:
// another process appending to the shared file meanwhile would then have
// its lines overwritten. Append-only access writes at the end as it is at
// each write; the append lock makes that atomic where the platform does not.
constexpr int32_t kLogOpenMode = kOpenModeAppendData;

struct DiagnosticLog {
  std::wstring logPath;
  std::wstring processTag;
  bool enabled = false;
  bool rolling = false;
  std::shared_ptr<SyncHandle> file;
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

// Drops the file without the end marker (see WriteLogLine).
void LetGoOfFile(DiagnosticLog& log) {
  std::shared_ptr<SyncHandle> file = std::move(log.file);
  if (file) file->Close();
}

void LocateLog(DiagnosticLog& log) {
  log.processTag = CurrentProcessTag();
  log.logPath = FindLogPath();
  if (!log.logPath.empty()) log.appendLock.Attach(log.logPath);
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
    if (on == g_log->enabled) return;
    if (on) {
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
  if (g_log->file) return true;
  if (g_log->logPath.empty()) return false;
  std::shared_ptr<SyncHandle> file = MakeHandle(g_log->logPath, kHandleFile);
  if (!file || !file->Open(kLogOpenMode, 0, FILE_ATTRIBUTE_NORMAL)) return false;
  g_log->file = std::move(file);
  LogMessage(L"=== start ===");
  return true;
}

void CloseLogFile() {
  CriticalSectionLock lock(LogLock());
  if (g_log == nullptr || !g_log->file) return;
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
  if (g_log == nullptr || !g_log->enabled || !g_log->file) return;
  if (g_log->file->IsDeletePending()) {
    // Someone deleted the file while we hold it open. It is let go without
    // the end marker: the marker would land in a file that is going away,
    // and writing it would run this test on the same file again from inside
    // the close. The log stays on without a file until the switch turns.
    LetGoOfFile(*g_log);
    return;
  }
  const bool written = ReturnOnThrow(false, [&] {
    // One write per line: appends of other processes land between lines,
    // never inside one.
    AppendLockScope appendLock(g_log->appendLock);
    g_log->file->Write(text, static_cast<uint32_t>(count * sizeof(wchar_t)));
    return true;
  });
  if (!written) return;
  g_log->file->Flush();
  RollLogIfLarge();
}

void RollLogIfLarge() {
  CriticalSectionLock lock(LogLock());
  if (g_log == nullptr || !g_log->file || g_log->rolling) return;
  // The markers logged while rolling must not start a second roll.
  RollingScope rolling(*g_log);
  if (g_log->file->GetSize() <= kLogRollSize) return;
  std::wstring current;
  std::wstring old;
  const bool named = ReturnOnThrow(false, [&] {
    current = g_log->file->Path();
    old = current + L".old";
    return true;
  });
  if (!named) return;
  // The end marker becomes the last line of the full file.
  CloseLogFile();
  // No MOVEFILE_REPLACE_EXISTING: an existing .old is kept, and the full
  // file is deleted instead.
  if (!MoveFileExW(current.c_str(), old.c_str(), MOVEFILE_WRITE_THROUGH)) DeleteFileW(current.c_str());
  OpenLogFile();
}

std::wstring LogFilePath() {
  CriticalSectionLock lock(LogLock());
  if (g_log == nullptr) return std::wstring();
  return ReturnOnThrow(std::wstring(), [&] { return g_log->logPath; });
}

}  // namespace ssio
