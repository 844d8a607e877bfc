#include "server/ClassObjects.h"

#include "overlay/HandlerFacts.h"
#include "server/ClassFactory.h"
#include "server/FirstUse.h"
#include "server/ModuleState.h"

namespace ssio {

HRESULT GetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
  // Runs before the class is looked at, so even a failing request sets the
  // module path.
  EnsureFirstUseDone();
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  // The handler table is the table of classes: each row's identifier makes
  // a factory over that row, compared in the table's order.
  for (const HandlerFacts& row : kHandlerFacts)
    if (IsEqualCLSID(rclsid, row.classId)) return ClassFactory::Make(row, riid, ppv);
  return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT CanUnloadNow() { return LiveObjectCount() == 0 ? S_OK : S_FALSE; }

}  // namespace ssio
