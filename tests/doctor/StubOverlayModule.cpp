// Not our module: an in-process server whose overlay handler claims every
// item. Registered under one of our class identifiers it stands for an
// older or different module, which the doctor must show as disagreeing
// with the code it was built with. Built a second time as a handler that
// hangs in IsMemberOf (SSIO_STUB_HANGS), for a foreign handler that would
// hang Explorer.
#include <windows.h>
#include <shlobj.h>

namespace {

class ClaimEverything : public IShellIconOverlayIdentifier, public IClassFactory {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IShellIconOverlayIdentifier))
      *ppv = static_cast<IShellIconOverlayIdentifier*>(this);
    else if (IsEqualIID(riid, IID_IClassFactory))
      *ppv = static_cast<IClassFactory*>(this);
    else {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    return S_OK;
  }
  // One static object: its lifetime is the module's.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP IsMemberOf(LPCWSTR, DWORD) override {
#ifdef SSIO_STUB_HANGS
    // A handler that never answers in time, as a hung foreign one does.
    Sleep(120000);
#endif
    return S_OK;
  }
  STDMETHODIMP GetOverlayInfo(LPWSTR iconFile, int cchMax, int* index, DWORD* flags) override {
    if (!iconFile || !index || !flags || cchMax < 1) return E_INVALIDARG;
    iconFile[0] = L'\0';
    *index = 0;
    *flags = 0;
    return S_OK;
  }
  STDMETHODIMP GetPriority(int* priority) override {
    *priority = 0;
    return S_OK;
  }
  STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    if (outer) return CLASS_E_NOAGGREGATION;
    return QueryInterface(riid, ppv);
  }
  STDMETHODIMP LockServer(BOOL) override { return S_OK; }
};

ClaimEverything g_object;

}  // namespace

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID, REFIID riid, void** ppv) {
  return g_object.QueryInterface(riid, ppv);
}

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow() { return S_FALSE; }
