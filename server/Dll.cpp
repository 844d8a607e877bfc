// The module's entry point and exports.
#include <windows.h>

#include "log/DiagnosticLog.h"
#include "overlay/ModuleState.h"
#include "server/ClassObjects.h"

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) ssio::SetModuleInstance(instance);
  if (reason == DLL_PROCESS_DETACH) ssio::DestroyLog();
  return TRUE;
}

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  return ssio::GetClassObject(rclsid, riid, ppv);
}

STDAPI DllCanUnloadNow() { return ssio::CanUnloadNow(); }
