/*
 * Asks the shell for an item's icon and overlay index, then looks for the usable handler whose
 * icon the shell keeps under that same index.
 */
#include "doctor/ShellAnswer.h"

#include <shellapi.h>

#include "doctor/Console.h"
#include "doctor/GdiObjects.h"

namespace ssio::doctor {

ShellAnswer AskShell(const std::wstring& path, const std::vector<RegisteredHandler>& handlers) {
  ShellAnswer answer;
  std::wstring wine = WineVersion();
  if (!wine.empty()) {
    answer.absentBecause = L"not asked: under Wine " + wine + L" the shell never loads overlay identifiers";
    return answer;
  }
  SHFILEINFOW info = {};
  if (!SHGetFileInfoW(path.c_str(), 0, &info, sizeof info, SHGFI_ICON | SHGFI_OVERLAYINDEX)) {
    answer.absentBecause = L"the shell has no icon for this item";
    return answer;
  }
  UniqueIcon icon(info.hIcon);  // only the overlay index is wanted
  answer.asked = true;
  // SHGFI_OVERLAYINDEX puts the index in the top byte of iIcon, so 0x03000012 gives 3; the mask
  // drops any sign bits the shift brings down.
  answer.overlayIndex = (info.iIcon >> 24) & 0xFF;
  if (answer.overlayIndex == 0) return answer;
  for (const RegisteredHandler& handler : handlers) {
    if (!handler.Usable() || handler.iconFile.empty()) continue;
    if (SHGetIconOverlayIndexW(handler.iconFile.c_str(), handler.iconIndex) == answer.overlayIndex) {
      answer.ours = handler.handler;
      break;
    }
  }
  return answer;
}

}  // namespace ssio::doctor
