/*
 * Holds the module's handle, path and live-object count in static storage; only the count is
 * accessed atomically.
 */
#include "overlay/ModuleState.h"

namespace ssio {
namespace {

HINSTANCE g_instance = nullptr;
volatile LONG g_liveObjects = 0;
wchar_t g_modulePath[kModulePathChars] = {};

}  // namespace

void SetModuleInstance(HINSTANCE instance) { g_instance = instance; }
HINSTANCE ModuleInstance() { return g_instance; }

long AddLiveObject() { return InterlockedIncrement(&g_liveObjects); }
long RemoveLiveObject() { return InterlockedDecrement(&g_liveObjects); }

// Swaps 0 for 0 at most: an atomic read that changes nothing.
long LiveObjectCount() { return InterlockedCompareExchange(&g_liveObjects, 0, 0); }

void SetModulePath(const wchar_t* path) {
  // A longer path is cut to kModulePathChars - 1 units, still terminated.
  lstrcpynW(g_modulePath, path, kModulePathChars);
}

const wchar_t* ModulePath() { return g_modulePath; }

}  // namespace ssio
