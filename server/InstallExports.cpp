// The exports an installer calls.
#include <windows.h>

#include "win/ReturnOnThrow.h"
#include "server/Install.h"

// The installer sees a throw as a plain failure.
STDAPI DllInstall(BOOL install, PCWSTR commandLine) {
  return ssio::ReturnOnThrow(E_OUTOFMEMORY, [&] { return ssio::Install(install, commandLine); });
}

// Registration happens only through DllInstall; these exist for tools that
// call them and change nothing.
STDAPI DllRegisterServer() {
  return ssio::ReturnOnThrow(E_FAIL, [] { return S_OK; });
}
STDAPI DllUnregisterServer() {
  return ssio::ReturnOnThrow(E_FAIL, [] { return S_OK; });
}

STDAPI GetExtVersion(DWORD* version) {
  return ssio::ReturnOnThrow(E_FAIL, [&] {
    if (version == nullptr) return E_POINTER;
    *version = 1;
    return S_OK;
  });
}
