#pragma once
// The registry names the doctor reads and writes, each spelled once here:
// the keys Explorer and COM read, and the values of the client's settings
// key (log/SettingsRoot.h) that the module reads.
#include <string>

namespace ssio::doctor {

inline constexpr wchar_t kIdentifiersKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\ShellIconOverlayIdentifiers";
inline constexpr wchar_t kClassesKey[] = L"Software\\Classes\\CLSID";
inline constexpr wchar_t kServerSubkey[] = L"InprocServer32";
inline constexpr wchar_t kThreadingModelValue[] = L"ThreadingModel";
inline constexpr wchar_t kEnableOverlayValue[] = L"EnableOverlay";
inline constexpr wchar_t kLogSwitchValue[] = L"ShellExtLog";
inline constexpr wchar_t kApprovedKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions\\Approved";

// Software\Classes\CLSID\{...} and its InprocServer32 key.
inline std::wstring ClassKey(const std::wstring& classIdText) { return std::wstring(kClassesKey) + L"\\" + classIdText; }
inline std::wstring ServerKey(const std::wstring& classIdText) {
  return ClassKey(classIdText) + L"\\" + kServerSubkey;
}
inline std::wstring IdentifierKey(const std::wstring& name) { return std::wstring(kIdentifiersKey) + L"\\" + name; }

}  // namespace ssio::doctor
