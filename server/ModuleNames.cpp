#include "server/ModuleNames.h"

#include <strsafe.h>

#include "overlay/HandlerFacts.h"
#include "ssio/Version.h"

namespace ssio {
namespace {

const wchar_t kProductName[] = L"Veltaro Sync";

void BuildHandler(HandlerNames& names, const wchar_t* productLabel, const HandlerFacts& facts) {
  StringCbPrintfW(names.overlayName, sizeof names.overlayName, L"!%s%s", productLabel,
                  facts.nameSuffix);
  StringCbPrintfW(names.overlayKey, sizeof names.overlayKey, L"%s\\%s", kOverlayIdentifiersKey,
                  names.overlayName);
  // The result code is not examined: a text that does not fit is cut and
  // terminated, and none of ours comes near the bound.
  const GUID& id = facts.classId;
  StringCbPrintfW(names.classIdText, sizeof names.classIdText,
                  L"{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", id.Data1, id.Data2,
                  id.Data3, id.Data4[0], id.Data4[1], id.Data4[2], id.Data4[3], id.Data4[4],
                  id.Data4[5], id.Data4[6], id.Data4[7]);
}

ModuleNames Build() {
  ModuleNames names = {};
  StringCbCopyW(names.versionText, sizeof names.versionText, kVersionText);
  StringCbPrintfW(names.productLabel, sizeof names.productLabel, L"%s %s", kProductName,
                  names.versionText);
  for (const HandlerFacts& facts : kHandlerFacts)
    BuildHandler(names.handlers[static_cast<int>(facts.handler)], names.productLabel, facts);
  return names;
}

// Filled during the module's static initialisation, before any export runs.
const ModuleNames g_names = Build();

}  // namespace

const ModuleNames& Names() { return g_names; }

}  // namespace ssio
