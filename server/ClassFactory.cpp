/*
 * Makes overlay handlers over one table row, and the factories that make them. Both kinds of
 * object are handed out through their own QueryInterface, which adds the caller's reference only
 * on success.
 */
#include "server/ClassFactory.h"

#include <new>

#include "server/IconOverlayBase.h"
#include "win/ReturnOnThrow.h"

namespace ssio {

STDMETHODIMP ClassFactory::QueryInterface(REFIID riid, void** ppv) noexcept {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IClassFactory)) return E_NOINTERFACE;
  *ppv = static_cast<IClassFactory*>(this);
  AddRef();
  return S_OK;
}

STDMETHODIMP_(ULONG) ClassFactory::AddRef() noexcept { return IncrementRef(); }

STDMETHODIMP_(ULONG) ClassFactory::Release() noexcept {
  // The count is kept in a local because the object's members are gone after the delete.
  long count = DecrementRef();
  if (count == 0) delete this;
  return count;
}

STDMETHODIMP ClassFactory::CreateInstance(IUnknown* outer, REFIID riid, void** ppv) {
  return ReturnOnThrow(E_OUTOFMEMORY, [&] {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    // The handler refers to the row, not to this factory, so it may outlive the factory but not
    // the row.
    auto* handler = new (std::nothrow) IconOverlayBase(m_row);
    if (handler == nullptr) return E_OUTOFMEMORY;
    HRESULT hr = handler->QueryInterface(riid, ppv);
    // A failed QueryInterface took no reference, so no Release will come and the object is deleted
    // directly.
    if (FAILED(hr)) delete handler;
    return hr;
  });
}

STDMETHODIMP ClassFactory::LockServer(BOOL) noexcept { return S_OK; }

HRESULT ClassFactory::Make(const HandlerFacts& row, REFIID riid, void** ppv) noexcept {
  auto* factory = new (std::nothrow) ClassFactory(row);
  if (factory == nullptr) return E_OUTOFMEMORY;
  HRESULT hr = factory->QueryInterface(riid, ppv);
  if (FAILED(hr)) delete factory;
  return hr;
}

}  // namespace ssio
