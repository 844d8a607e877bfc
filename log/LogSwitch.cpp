#include "log/LogSwitch.h"

#include <windows.h>

#include "win/RegistryKey.h"
#include "log/SettingsRoot.h"

namespace ssio {

bool IsLogSwitchedOn() {
  // The 64-bit view: a 32-bit host on 64-bit Windows reads the same value
  // as 64-bit Explorer does.
  RegistryKey key = OpenKeyForRead(SettingsRoot(), kSettingsKey, KEY_WOW64_64KEY);
  if (!key) return true;
  // On unless a REG_DWORD of 0 says otherwise: absent, unreadable or of
  // another type, the value leaves the log on.
  DWORD value = 1;
  ReadDword(key.Get(), kLogSwitchValue, &value);
  return value != 0;
}

}  // namespace ssio
