#pragma once
// The built SyncShellIconOverlay.dll, loaded with LoadLibraryW the way COM
// loads an in-process server, and its exports.
#include <windows.h>
#include <shlobj.h>

#include <string>

#include "win/UniqueHandle.h"

namespace ssio::test {

// The class IDs of the read-write, read-only and Done handlers.
extern const GUID kRWClsid;
extern const GUID kROClsid;
extern const GUID kDoneClsid;

// Owns one COM reference.
template <class T>
class ComRef {
 public:
  ComRef() = default;
  explicit ComRef(T* p) : m_p(p) {}
  ~ComRef() { Reset(); }
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;
  ComRef(ComRef&& other) noexcept : m_p(other.m_p) { other.m_p = nullptr; }

  T* operator->() const { return m_p; }
  T* Get() const { return m_p; }
  explicit operator bool() const { return m_p != nullptr; }
  void** Out() { Reset(); return reinterpret_cast<void**>(&m_p); }
  T* Detach() { T* p = m_p; m_p = nullptr; return p; }
  void Reset() { if (m_p) m_p->Release(); m_p = nullptr; }

 private:
  T* m_p = nullptr;
};

// The module's path next to the running program.
std::wstring BuiltModulePath();

class ModuleUnderTest {
 public:
  using GetClassObjectFn = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
  using CanUnloadNowFn = HRESULT(STDAPICALLTYPE*)();

  explicit ModuleUnderTest(const std::wstring& path = BuiltModulePath());
  ModuleUnderTest(const ModuleUnderTest&) = delete;
  ModuleUnderTest& operator=(const ModuleUnderTest&) = delete;

  bool Loaded() const { return m_module.IsValid(); }
  HMODULE Handle() const { return m_module.Get(); }
  FARPROC Export(const char* name) const;
  template <class F>
  F ExportAs(const char* name) const {
    // Through a plain function type, which -Wcast-function-type accepts.
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(Export(name)));
  }

  HRESULT GetClassObject(REFCLSID clsid, REFIID riid, void** ppv) const;
  HRESULT CanUnloadNow() const;

  ComRef<IClassFactory> Factory(REFCLSID clsid) const;
  ComRef<IShellIconOverlayIdentifier> Handler(REFCLSID clsid) const;

 private:
  UniqueModule m_module;
  GetClassObjectFn m_getClassObject = nullptr;
  CanUnloadNowFn m_canUnloadNow = nullptr;
};

}  // namespace ssio::test
