#include "server/FirstUse.h"

#include <windows.h>

#include "log/DiagnosticLog.h"
#include "server/ModuleState.h"

namespace ssio {
namespace {

INIT_ONCE g_firstUse = INIT_ONCE_STATIC_INIT;

BOOL CALLBACK RunFirstUse(PINIT_ONCE, PVOID, PVOID*) {
  if (ModulePath()[0] == L'\0') {
    // A name that does not fit leaves the path empty, never cut.
    wchar_t path[kModulePathChars] = {};
    const DWORD length = GetModuleFileNameW(ModuleInstance(), path, kModulePathChars);
    if (length > 0 && length < DWORD(kModulePathChars)) SetModulePath(path);
  }
  EnsureLogCreated();
  return TRUE;
}

}  // namespace

void EnsureFirstUseDone() { InitOnceExecuteOnce(&g_firstUse, RunFirstUse, nullptr, nullptr); }

}  // namespace ssio
