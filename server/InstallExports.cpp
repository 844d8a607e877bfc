// The exports an installer calls.
#include <windows.h>

#include "server/Install.h"

STDAPI DllInstall(BOOL install, PCWSTR commandLine) { return ssio::Install(install, commandLine); }

// Registration happens only through DllInstall; these exist for tools that
// call them and change nothing.
STDAPI DllRegisterServer() { return S_OK; }
STDAPI DllUnregisterServer() { return S_OK; }

STDAPI GetExtVersion(DWORD* version) {
  if (version == nullptr) return E_POINTER;
  *version = 1;
  return S_OK;
}
