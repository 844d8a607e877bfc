#include "log/SettingsRoot.h"

namespace ssio {
namespace {

// Read by whichever thread refreshes the log, written by an installer's call.
PVOID volatile g_settingsRoot = HKEY_CURRENT_USER;

}  // namespace

HKEY SettingsRoot() {
  return static_cast<HKEY>(InterlockedCompareExchangePointer(&g_settingsRoot, nullptr, nullptr));
}

void SetSettingsRoot(HKEY root) { InterlockedExchangePointer(&g_settingsRoot, root); }

}  // namespace ssio
