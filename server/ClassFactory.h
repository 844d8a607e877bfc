#pragma once
// IClassFactory for one row of the handler table: it makes IconOverlayBase
// objects over that row. A new factory is made for every successful
// DllGetClassObject; factories are neither cached nor shared.
#include <windows.h>
#include <unknwn.h>

#include "overlay/HandlerFacts.h"
#include "server/RefCounter.h"

namespace ssio {

using RefCountedObject = RefCounter;

class ClassFactory : public IClassFactory, private RefCountedObject {
 public:
  explicit ClassFactory(const HandlerFacts& row) : m_row(row) {}
  virtual ~ClassFactory() = default;

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) noexcept override;
  STDMETHODIMP_(ULONG) AddRef() noexcept override;
  STDMETHODIMP_(ULONG) Release() noexcept override;
  STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override;
  // A lock does not keep the module loaded: only live objects do.
  STDMETHODIMP LockServer(BOOL lock) noexcept override;

  // Makes a factory for row and asks it for riid; the factory is gone
  // again unless the caller now holds it.
  static HRESULT Make(const HandlerFacts& row, REFIID riid, void** ppv) noexcept;

 private:
  const HandlerFacts& m_row;
};

}  // namespace ssio
