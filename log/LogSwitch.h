#pragma once
// The ShellExtLog switch: the DWORD value under Software\Veltaro\Sync of the
// settings root, read on every refresh. Absent, unreadable or of another
// type it counts as on; only a DWORD 0 switches the log off.
namespace ssio {

// The switch's value name: its one spelling in the module.
inline constexpr wchar_t kLogSwitchValue[] = L"ShellExtLog";

bool IsLogSwitchedOn();

}  // namespace ssio
