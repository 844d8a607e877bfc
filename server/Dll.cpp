// The module's entry point and exports.
#include <windows.h>

#include "win/ReturnOnThrow.h"
#include "log/DiagnosticLog.h"
#include "server/ModuleState.h"
#include "server/ClassObjects.h"
#include "server/RuntimeRelease.h"

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_ATTACH) ssio::SetModuleInstance(instance);
  if (reason == DLL_PROCESS_DETACH) {
    ssio::DestroyLog();
    // FreeLibrary, not process exit: a process that opens many file
    // dialogs loads and unloads the module many times.
    if (reserved == nullptr) ssio::ReleaseStaticRuntime();
  }
  return TRUE;
}

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  return ssio::ReturnOnThrow(E_OUTOFMEMORY, [&] { return ssio::GetClassObject(rclsid, riid, ppv); });
}

// A throw keeps the module loaded: nothing is known about its objects.
STDAPI DllCanUnloadNow() {
  return ssio::ReturnOnThrow(S_FALSE, [] { return ssio::CanUnloadNow(); });
}
