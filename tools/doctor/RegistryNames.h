#pragma once
// The registry names the doctor reads and writes. Those the module reads or
// writes too come from the module's own headers, so the two cannot drift;
// the rest are spelled once here.
#include <string>

#include "log/LogSwitch.h"
#include "overlay/SyncFolderProbe.h"
#include "server/ModuleNames.h"

namespace ssio::doctor {

inline constexpr const auto& kIdentifiersKey = ssio::kOverlayIdentifiersKey;
inline constexpr wchar_t kClassesKey[] = L"Software\\Classes\\CLSID";
inline constexpr const auto& kServerSubkey = ssio::kInprocServerKey;
inline constexpr wchar_t kThreadingModelValue[] = L"ThreadingModel";
using ssio::kEnableOverlayValue;
using ssio::kLogSwitchValue;
inline constexpr wchar_t kApprovedKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions\\Approved";

// Software\Classes\CLSID\{...} and its InprocServer32 key.
inline std::wstring ClassKey(const std::wstring& classIdText) { return std::wstring(kClassesKey) + L"\\" + classIdText; }
inline std::wstring ServerKey(const std::wstring& classIdText) {
  return ClassKey(classIdText) + L"\\" + kServerSubkey;
}
inline std::wstring IdentifierKey(const std::wstring& name) { return std::wstring(kIdentifiersKey) + L"\\" + name; }

}  // namespace ssio::doctor
