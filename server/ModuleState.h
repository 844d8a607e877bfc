#pragma once
// Process-wide state of the loaded module: the instance handle, the count of
// live COM objects behind DllCanUnloadNow, and the module's own file name.
#include <windows.h>

namespace ssio {

void SetModuleInstance(HINSTANCE instance);
HINSTANCE ModuleInstance();

// Every class factory and every overlay handler counts itself here for its
// whole life; the count is shared by all apartment threads of the host.
long AddLiveObject();
long RemoveLiveObject();
long LiveObjectCount();

// Written once by the first-use initialisation, read-only afterwards; a
// path of kModulePathChars units or more is not kept (it stays empty).
void SetModulePath(const wchar_t* path);
const wchar_t* ModulePath();

constexpr int kModulePathChars = MAX_PATH;

}  // namespace ssio
