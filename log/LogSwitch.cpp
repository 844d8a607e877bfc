#include "log/LogSwitch.h"

#include <windows.h>

#include "win/RegistryKey.h"
#include "log/SettingsRoot.h"

namespace ssio {

bool IsLogSwitchedOn() {
  // The 64-bit view: a 32-bit host on 64-bit Windows reads the same value
  // as 64-bit Explorer does.
  RegistryKey key = OpenKeyForRead(SettingsRoot(), kSettingsKeyPath, KEY_WOW64_64KEY);
  if (!key) return true;
  DWORD type = 0;
  DWORD value = 0;
  DWORD size = sizeof value;
  if (RegQueryValueExW(key.Get(), L"ShellExtLog", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) !=
      ERROR_SUCCESS)
    return true;
  if (type != REG_DWORD || size != sizeof value) return true;
  return value != 0;
}

}  // namespace ssio
