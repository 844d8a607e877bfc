#pragma once
// The registry root under which the log reads its ShellExtLog switch:
// HKEY_CURRENT_USER until an installer runs DllInstall with "S", which moves
// it to HKEY_LOCAL_MACHINE for the rest of the process.
#include <windows.h>

namespace ssio {

// The Veltaro Sync client's settings key, under the settings root for the
// log switch and under HKEY_CURRENT_USER for EnableOverlay.
inline constexpr wchar_t kSettingsKeyPath[] = L"Software\\Veltaro\\Sync";

HKEY SettingsRoot();
void SetSettingsRoot(HKEY root);

}  // namespace ssio
