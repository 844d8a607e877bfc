#pragma once
#include <windows.h>

namespace ssio {

// DllInstall: "S" moves the log's settings root to HKEY_LOCAL_MACHINE;
// install not 0 writes our registry entries (E_FAIL when it stops early),
// install 0 removes them (always S_OK).
HRESULT Install(BOOL install, const wchar_t* commandLine);

}  // namespace ssio
