#pragma once
// The module's diagnostic log as it applies to Explorer: the switch (value,
// type, the root it is read from), the file, its .old, and what keeping it
// costs.
#include <cstdint>
#include <string>
#include <vector>

#include "doctor/Json.h"
#include "doctor/RegistryRead.h"

namespace ssio::doctor {

// What stands at the log's path (or its .old's), as the module would meet it.
enum class LogFileState {
  kAbsent,      // none yet: the module creates it
  kReadable,
  kFolder,      // a folder in its place: the module cannot open it
  kLocked,      // another process holds it without sharing: the module cannot write
  kLink,        // a link, or a file with more names: not read
  kUnreadable,  // another error (error)
};

struct LogFile {
  LogFileState state = LogFileState::kAbsent;
  DWORD error = 0;
  int64_t size = 0;
  bool utf16 = true;  // as the module writes it
  bool locked = false;  // readable, but another process keeps others from writing it
};

struct LogReport {
  StoredValue userSwitch;     // HKCU: Explorer's settings root
  StoredValue machineSwitch;  // HKLM: only an installer's process reads it
  bool on = false;            // the module's own reading of the switch
  std::wstring path;
  bool folderExists = false;
  LogFile file, old;
  std::vector<std::wstring> tail;  // the last lines of other processes, when asked for
  size_t doctorLines = 0;          // the doctor's own lines left out of the tail
  // Whether a process that loads the module writes lines: the switch on, the
  // folder there, the file absent or one it can append to.
  bool Written() const;
  // Why the log is not what the switch says, or empty.
  std::vector<std::wstring> Problems() const;
};

LogReport MakeLogReport(int tailLines);
void PrintLog(const LogReport& report);
void WriteLog(const LogReport& report, JsonWriter& json);

}  // namespace ssio::doctor
