#pragma once
// The diagnostic log: one per process that loads the module, from its first
// DllGetClassObject until process detach. Time-stamped UTF-16LE lines
// (no byte-order mark, CR LF) in %APPDATA%\Veltaro Sync\ShellExtIO.log:
//   yyyy-MM-dd HH:mm:ss (explorer.exe:4242) message
// switched by the ShellExtLog value (on when absent). Every line is written
// and flushed at once, so nothing is lost when the host crashes.
//
// Every operation takes the process's log lock once and may be called from
// any thread. Nothing here throws or reports an error: when memory, the
// folder or the file is missing, lines are dropped or the log stays off.
#include <cstddef>
#include <cstdint>
#include <string>

#include "log/LogRoll.h"

namespace ssio {

// Formats one line with the module's formatter (a wide format; `%s` wide,
// `%S` narrow) and writes it when the log is on. While it is off, not even
// the formatting is done.
void LogMessage(const wchar_t* format, ...);

// Creates the process's log unless it exists, then applies the switch.
void EnsureLogCreated();

// Re-reads the switch; opens the file (start marker) when it went on, closes
// it (end marker) when it went off. Returns whether the log is on; false
// when no log exists.
bool RefreshLog();

// Closes the file (end marker) and deletes the log.
void DestroyLog();

// The file the log writes to; empty when no log exists or the
// application-data folder is unknown.
std::wstring LogFilePath();

}  // namespace ssio
