#include "overlay/IconOverlayBase.h"

namespace ssio {

STDMETHODIMP IconOverlayBase::IsMemberOf(LPCWSTR path, DWORD attributes) {
  return S_FALSE;
}

}  // namespace ssio
