#include "server/ModuleNames.h"

#include <strsafe.h>

#include "server/ClassIds.h"

namespace ssio {
namespace {

const wchar_t kProductName[] = L"Veltaro Sync";
const wchar_t kOverlayKeyPrefix[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\ShellIconOverlayIdentifiers\\";

void BuildHandler(HandlerNames& names, const wchar_t* productLabel, const wchar_t* suffix,
                  int kindIndex) {
  StringCbPrintfW(names.overlayName, sizeof names.overlayName, L"!%s%s", productLabel, suffix);
  StringCbPrintfW(names.overlayKey, sizeof names.overlayKey, L"%s%s", kOverlayKeyPrefix,
                  names.overlayName);
  // The result code is not examined: a text that does not fit is cut and
  // terminated, and none of ours comes near the bound.
  StringCbPrintfW(names.classIdText, sizeof names.classIdText,
                  L"{581FFA%02X-FC33-%04X-%02X%02X-95003A5CDE89}", kindIndex, 3, 4, 2);
}

ModuleNames Build() {
  ModuleNames names = {};
  StringCbPrintfW(names.versionText, sizeof names.versionText, L"%d.%d.%d", 2, 4, 3);
  StringCbPrintfW(names.productLabel, sizeof names.productLabel, L"%s %s", kProductName,
                  names.versionText);
  BuildHandler(names.readWrite, names.productLabel, L"RW", kReadWriteKindIndex);
  BuildHandler(names.readOnly, names.productLabel, L"RO", kReadOnlyKindIndex);
  BuildHandler(names.done, names.productLabel, L"Done", kDoneKindIndex);
  return names;
}

// Filled during the module's static initialisation, before any export runs.
const ModuleNames g_names = Build();

}  // namespace

const ModuleNames& Names() { return g_names; }

}  // namespace ssio
