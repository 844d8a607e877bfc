#include "overlay/OverlayHandlers.h"

#include "fs/ReturnOnThrow.h"
#include "log/DiagnosticLog.h"
#include "overlay/DoneDecision.h"
#include "overlay/FolderDecision.h"

namespace ssio {

// Explorer's question for the read-write and read-only handlers. A query
// that cannot be answered is a "no".
STDMETHODIMP FolderOverlayIcon::IsMemberOf(LPCWSTR path, DWORD /*attributes: unused*/) {
  return ReturnOnThrow(S_FALSE, [&] {
    LogMessage(L"ShellFolderOverlayIcon %s", path != nullptr ? path : L"");
    bool claimed = DecideFolderOverlay(path, Facts().overlayKind) == FolderVerdict::kClaimed;
    LogMessage(claimed ? L"OK" : L"FALSE");
    return claimed ? S_OK : S_FALSE;
  });
}

// Explorer's question for the Done handler. Unlike the folder handlers it
// logs only the item, not the answer.
STDMETHODIMP ShellDoneOverlayIcon::IsMemberOf(LPCWSTR path, DWORD /*attributes: unused*/) {
  return ReturnOnThrow(S_FALSE, [&] {
    LogMessage(L"ShellDoneOverlayIcon %s", path != nullptr ? path : L"");
    return DecideDoneOverlay(path) == DoneVerdict::kClaimed ? S_OK : S_FALSE;
  });
}

}  // namespace ssio
