#include "overlay/OverlayHandlers.h"

#include "win/ReturnOnThrow.h"
#include "log/DiagnosticLog.h"
#include "overlay/RemoteQueries.h"

namespace ssio {

// Explorer's question for the Done handler. Unlike the folder handlers it
// logs only the item, not the answer; a query that cannot be answered is a
// "no", and one on a network share is answered within a bound.
STDMETHODIMP ShellDoneOverlayIcon::IsMemberOf(LPCWSTR path, DWORD /*attributes: unused*/) {
  return ReturnOnThrow(S_FALSE, [&] {
    LogMessage(L"ShellDoneOverlayIcon %s", path != nullptr ? path : L"");
    return ClaimsWithinBound(Facts(), path) ? S_OK : S_FALSE;
  });
}

}  // namespace ssio
