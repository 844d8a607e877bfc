#include "server/ModuleState.h"

#include <cwchar>

#include "log/DiagnosticLog.h"
#include "server/RemoteQueries.h"

namespace ssio {
namespace {

HINSTANCE g_instance = nullptr;
volatile LONG g_liveObjects = 0;
wchar_t g_modulePath[kModulePathChars] = {};

}  // namespace

void SetModuleInstance(HINSTANCE instance) { g_instance = instance; }
HINSTANCE ModuleInstance() { return g_instance; }

// The log re-applies its switch after every change of the count.
long AddLiveObject() {
  long count = InterlockedIncrement(&g_liveObjects);
  RefreshLog();
  return count;
}

// With the last object gone the module may be unloaded next: its idle
// worker threads end first, and busy ones hold it until they return.
long RemoveLiveObject() {
  long count = InterlockedDecrement(&g_liveObjects);
  RefreshLog();
  if (count == 0) RetireRemoteWork();
  return count;
}

long LiveObjectCount() { return InterlockedCompareExchange(&g_liveObjects, 0, 0); }

// A path that does not fit is not kept cut: the icons offered next to a
// cut path would be another file's. The path stays empty instead.
void SetModulePath(const wchar_t* path) {
  if (wcslen(path) >= size_t(kModulePathChars)) {
    g_modulePath[0] = L'\0';
    return;
  }
  lstrcpynW(g_modulePath, path, kModulePathChars);
}

const wchar_t* ModulePath() { return g_modulePath; }

}  // namespace ssio
