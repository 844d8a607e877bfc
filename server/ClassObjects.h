#pragma once
#include <windows.h>

namespace ssio {

// DllGetClassObject and DllCanUnloadNow, kept in the core library so that
// the DLL's exports are thin.
HRESULT GetClassObject(REFCLSID rclsid, REFIID riid, void** ppv);
HRESULT CanUnloadNow();

}  // namespace ssio
