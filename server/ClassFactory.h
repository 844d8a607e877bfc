#pragma once
// IClassFactory for one handler class. A new factory is made for every
// successful DllGetClassObject; factories are neither cached nor shared.
#include <windows.h>
#include <unknwn.h>

#include <new>

#include "win/ReturnOnThrow.h"
#include "overlay/RefCounter.h"

namespace ssio {

using RefCountedObject = RefCounter;

template <class T>
class ClassFactory : public IClassFactory, private RefCountedObject {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    return ReturnOnThrow(E_NOINTERFACE, [&] {
      if (ppv == nullptr) return E_POINTER;
      *ppv = nullptr;
      if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IClassFactory))
        return E_NOINTERFACE;
      *ppv = static_cast<IClassFactory*>(this);
      AddRef();
      return S_OK;
    });
  }

  // Counting never throws.
  STDMETHODIMP_(ULONG) AddRef() noexcept override { return IncrementRef(); }

  STDMETHODIMP_(ULONG) Release() noexcept override {
    long count = DecrementRef();
    if (count == 0) delete this;
    return count;
  }

  STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    return ReturnOnThrow(E_OUTOFMEMORY, [&] {
      if (ppv == nullptr) return E_POINTER;
      *ppv = nullptr;
      if (outer != nullptr) return CLASS_E_NOAGGREGATION;
      T* handler = new (std::nothrow) T();
      if (handler == nullptr) return E_OUTOFMEMORY;
      HRESULT hr = handler->QueryInterface(riid, ppv);
      if (FAILED(hr)) delete handler;
      return hr;
    });
  }

  // A lock does not keep the module loaded: only live objects do.
  STDMETHODIMP LockServer(BOOL lock) override {
    return ReturnOnThrow(E_FAIL, [] { return S_OK; });
  }

  virtual ~ClassFactory() = default;

  // Makes a factory and asks it for riid; the factory is gone again unless
  // the caller now holds it.
  static HRESULT Make(REFIID riid, void** ppv) {
    auto* factory = new (std::nothrow) ClassFactory<T>();
    if (factory == nullptr) return E_OUTOFMEMORY;
    HRESULT hr = factory->QueryInterface(riid, ppv);
    if (FAILED(hr)) delete factory;
    return hr;
  }
};

}  // namespace ssio
