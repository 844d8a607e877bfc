#include "server/FirstUse.h"

#include <windows.h>

#include "log/DiagnosticLog.h"
#include "server/ModuleState.h"

namespace ssio {
namespace {

INIT_ONCE g_firstUse = INIT_ONCE_STATIC_INIT;

BOOL CALLBACK RunFirstUse(PINIT_ONCE, PVOID, PVOID*) {
  if (ModulePath()[0] == L'\0') {
    // A failing or cut name leaves what the call put in the buffer.
    wchar_t path[kModulePathChars] = {};
    GetModuleFileNameW(ModuleInstance(), path, kModulePathChars);
    path[kModulePathChars - 1] = L'\0';
    SetModulePath(path);
  }
  EnsureLogCreated();
  return TRUE;
}

}  // namespace

void EnsureFirstUseDone() { InitOnceExecuteOnce(&g_firstUse, RunFirstUse, nullptr, nullptr); }

}  // namespace ssio
