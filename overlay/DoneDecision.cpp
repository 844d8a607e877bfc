#include "overlay/OverlayHandlers.h"

namespace ssio {

STDMETHODIMP ShellDoneOverlayIcon::IsMemberOf(LPCWSTR path, DWORD attributes) {
  return S_FALSE;
}

}  // namespace ssio
