#pragma once
// The registry root under which the log reads its ShellExtLog switch:
// HKEY_CURRENT_USER until an installer runs DllInstall with "S", which moves
// it to HKEY_LOCAL_MACHINE for the rest of the process; and the key both
// switches live in.
#include <windows.h>

namespace ssio {

// The sync client's key, under the settings root (ShellExtLog) and under
// HKEY_CURRENT_USER (EnableOverlay): its one spelling in the module.
inline constexpr wchar_t kSettingsKey[] = L"Software\\Veltaro\\Sync";

HKEY SettingsRoot();
void SetSettingsRoot(HKEY root);

}  // namespace ssio
