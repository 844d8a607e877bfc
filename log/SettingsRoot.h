#pragma once
// The registry root under which the log reads its ShellExtLog switch:
// HKEY_CURRENT_USER until an installer runs DllInstall with "S", which moves
// it to HKEY_LOCAL_MACHINE for the rest of the process.
#include <windows.h>

namespace ssio {

HKEY SettingsRoot();
void SetSettingsRoot(HKEY root);

}  // namespace ssio
