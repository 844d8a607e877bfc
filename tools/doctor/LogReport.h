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

struct LogReport {
  StoredValue userSwitch;     // HKCU: Explorer's settings root
  StoredValue machineSwitch;  // HKLM: only an installer's process reads it
  bool on = false;            // the module's own reading of the switch
  std::wstring path;
  bool folderExists = false;
  bool fileExists = false;
  int64_t size = 0;
  bool oldExists = false;
  int64_t oldSize = 0;
  std::vector<std::wstring> tail;  // the last lines, when asked for
};

LogReport MakeLogReport(int tailLines);
void PrintLog(const LogReport& report);
void WriteLog(const LogReport& report, JsonWriter& json);

}  // namespace ssio::doctor
