#include "server/ClassObjects.h"

#include "overlay/HandlerFacts.h"
#include "overlay/ModuleState.h"
#include "overlay/OverlayHandlers.h"
#include "server/ClassFactory.h"
#include "server/FirstUse.h"

namespace ssio {
namespace {

struct ClassEntry {
  const GUID* clsid;
  HRESULT (*makeFactory)(REFIID riid, void** ppv);
};

template <class Handler>
constexpr ClassEntry EntryOf() {
  return {&FactsOf(Handler::kHandler).classId, &ClassFactory<Handler>::Make};
}

// Compared in this order.
constexpr ClassEntry kClasses[] = {
    EntryOf<ShellRWFolderOverlayIcon>(),
    EntryOf<ShellROFolderOverlayIcon>(),
    EntryOf<ShellDoneOverlayIcon>(),
};

}  // namespace

HRESULT GetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
  // Runs before the class is looked at, so even a failing request sets the
  // module path.
  EnsureFirstUseDone();
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  for (const ClassEntry& entry : kClasses) {
    if (IsEqualCLSID(rclsid, *entry.clsid)) return entry.makeFactory(riid, ppv);
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT CanUnloadNow() { return LiveObjectCount() == 0 ? S_OK : S_FALSE; }

}  // namespace ssio
