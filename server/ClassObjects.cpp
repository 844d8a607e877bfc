#include "server/ClassObjects.h"

#include <array>
#include <utility>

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

// One entry per row of the handler table, compared in its order.
template <size_t... Row>
constexpr std::array<ClassEntry, sizeof...(Row)> EntriesOf(std::index_sequence<Row...>) {
  return {{{&kHandlerFacts[Row].classId, &ClassFactory<OverlayIcon<kHandlerFacts[Row].handler>>::Make}...}};
}

constexpr std::array<ClassEntry, kHandlerCount> kClasses = EntriesOf(std::make_index_sequence<kHandlerCount>());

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
