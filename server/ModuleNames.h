#pragma once
// The texts that carry the module's version: the product label, the overlay
// identifier names Explorer sorts by, and the class identifier texts. Built
// once when the module is loaded, constant afterwards.
#include <windows.h>

#include <iterator>

#include "overlay/HandlerFacts.h"

namespace ssio {

// Explorer's key of overlay identifiers under HKEY_LOCAL_MACHINE, and the
// subkey of a class key that names its in-process server: their one
// spelling in the module.
inline constexpr wchar_t kOverlayIdentifiersKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\ShellIconOverlayIdentifiers";
inline constexpr wchar_t kInprocServerKey[] = L"InprocServer32";

// Bounded wide texts of 260 bytes, as the installer has always written them.
constexpr size_t kNameBytes = 260;
constexpr size_t kNameChars = kNameBytes / sizeof(wchar_t);

struct HandlerNames {
  wchar_t overlayName[kNameChars];         // !Veltaro Sync 2.4.3RW
  wchar_t overlayKey[kNameChars + 96];     // Explorer's ShellIconOverlayIdentifiers\<name>
  wchar_t classIdText[kNameChars];         // {581FFA02-FC33-0003-0402-95003A5CDE89}
};

struct ModuleNames {
  wchar_t versionText[kNameChars];   // 2.4.3
  wchar_t productLabel[kNameChars];  // Veltaro Sync 2.4.3
  HandlerNames handlers[std::size(kHandlerFacts)];  // in the order of the handler table

  const HandlerNames& Of(OverlayHandler handler) const { return handlers[static_cast<int>(handler)]; }
};

const ModuleNames& Names();

}  // namespace ssio
