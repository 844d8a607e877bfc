#include "support/ModuleUnderTest.h"

#include "support/ScratchDir.h"

namespace ssio::test {

// Written out as Explorer's registrations know them, not read from the
// handler table: a wrong row then fails every test that asks the module.
const GUID kRWClsid = {0x581FFA02, 0xFC33, 0x0003, {0x04, 0x02, 0x95, 0x00, 0x3A, 0x5C, 0xDE, 0x89}};
const GUID kROClsid = {0x581FFA03, 0xFC33, 0x0003, {0x04, 0x02, 0x95, 0x00, 0x3A, 0x5C, 0xDE, 0x89}};
const GUID kDoneClsid = {0x581FFA04, 0xFC33, 0x0003, {0x04, 0x02, 0x95, 0x00, 0x3A, 0x5C, 0xDE, 0x89}};

std::wstring BuiltModulePath() { return ProgramFolder() + L"\\SyncShellIconOverlay.dll"; }

ModuleUnderTest::ModuleUnderTest(const std::wstring& path) : m_module(LoadLibraryW(path.c_str())) {
  if (!m_module) return;
  m_getClassObject = ExportAs<GetClassObjectFn>("DllGetClassObject");
  m_canUnloadNow = ExportAs<CanUnloadNowFn>("DllCanUnloadNow");
}

FARPROC ModuleUnderTest::Export(const char* name) const {
  return m_module ? GetProcAddress(m_module.Get(), name) : nullptr;
}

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

ComRef<IShellIconOverlayIdentifier> ModuleUnderTest::Handler(REFCLSID clsid) const {
  ComRef<IShellIconOverlayIdentifier> handler;
  ComRef<IClassFactory> factory = Factory(clsid);
  if (factory) factory->CreateInstance(nullptr, IID_IShellIconOverlayIdentifier, handler.Out());
  return handler;
}

}  // namespace ssio::test
