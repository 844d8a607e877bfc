/*
 * Loads the overlay DLL from a path and calls its COM exports directly, without registration, so
 * tests can get class factories and handlers from exactly that file. Handler builds on Factory,
 * which builds on GetClassObject.
 */
#include "support/ModuleUnderTest.h"

#include "overlay/HandlerFacts.h"
#include "support/ScratchDir.h"

namespace ssio::test {

const GUID kRWClsid = FactsOf(OverlayHandler::kReadWrite).classId;
const GUID kROClsid = FactsOf(OverlayHandler::kReadOnly).classId;
const GUID kDoneClsid = FactsOf(OverlayHandler::kDone).classId;

std::wstring BuiltModulePath() { return ProgramFolder() + L"\\SyncShellIconOverlay.dll"; }

// After a failed load no export is looked up, and the calls below answer with an error instead of
// reaching into the module.
ModuleUnderTest::ModuleUnderTest(const std::wstring& path) : m_module(LoadLibraryW(path.c_str())) {
  if (!m_module) return;
  m_getClassObject = ExportAs<GetClassObjectFn>("DllGetClassObject");
  m_canUnloadNow = ExportAs<CanUnloadNowFn>("DllCanUnloadNow");
}

FARPROC ModuleUnderTest::Export(const char* name) const {
  return m_module ? GetProcAddress(m_module.Get(), name) : nullptr;
}

// E_UNEXPECTED here means the export was not found, not an answer from the module.
HRESULT ModuleUnderTest::GetClassObject(REFCLSID clsid, REFIID riid, void** ppv) const {
  return m_getClassObject ? m_getClassObject(clsid, riid, ppv) : E_UNEXPECTED;
}

HRESULT ModuleUnderTest::CanUnloadNow() const {
  return m_canUnloadNow ? m_canUnloadNow() : E_UNEXPECTED;
}

ComRef<IClassFactory> ModuleUnderTest::Factory(REFCLSID clsid) const {
  ComRef<IClassFactory> factory;
  GetClassObject(clsid, IID_IClassFactory, factory.Out());
  return factory;
}

// The failure code is dropped at either step; the caller sees only an empty reference.
ComRef<IShellIconOverlayIdentifier> ModuleUnderTest::Handler(REFCLSID clsid) const {
  ComRef<IShellIconOverlayIdentifier> handler;
  ComRef<IClassFactory> factory = Factory(clsid);
  if (factory) factory->CreateInstance(nullptr, IID_IShellIconOverlayIdentifier, handler.Out());
  return handler;
}

}  // namespace ssio::test
