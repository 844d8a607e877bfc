// Makes a registry key unreadable for the doctor's end-to-end test: sets a
// DACL on it that denies everyone KEY_READ (creating the key if need be).
// Exits 3 when the platform opens such a key for reading all the same,
// probed on a key of its own first.
//   deny-key-read HKLM|HKCU SUBKEY 32|64
#include <windows.h>
#include <aclapi.h>

#include <cstdio>
#include <string>

namespace {

bool DenyRead(HKEY root, const std::wstring& subkey, REGSAM view) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(root, subkey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return false;
  EXPLICIT_ACCESSW deny = {};
  wchar_t everyone[] = L"EVERYONE";
  BuildExplicitAccessWithNameW(&deny, everyone, KEY_READ, DENY_ACCESS, NO_INHERITANCE);
  PACL acl = nullptr;
  bool ok = SetEntriesInAclW(1, &deny, nullptr, &acl) == ERROR_SUCCESS &&
            SetSecurityInfo(key, SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION, nullptr, nullptr, acl, nullptr) ==
                ERROR_SUCCESS;
  LocalFree(acl);
  RegCloseKey(key);
  return ok;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 4) return 2;
  HKEY root = std::wstring(argv[1]) == L"HKLM" ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
  REGSAM view = std::wstring(argv[3]) == L"32" ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;
  // A probe key of this run's own: a denied key cannot be opened again to
  // be reused, only deleted.
  std::wstring probePath = L"Software\\DenyKeyReadProbe" + std::to_wstring(GetCurrentProcessId());
  if (!DenyRead(HKEY_CURRENT_USER, probePath, 0)) return 1;
  HKEY probe = nullptr;
  LONG opened = RegOpenKeyExW(HKEY_CURRENT_USER, probePath.c_str(), 0, KEY_READ, &probe);
  if (probe) RegCloseKey(probe);
  RegDeleteKeyW(HKEY_CURRENT_USER, probePath.c_str());
  if (opened == ERROR_SUCCESS) {
    std::puts("this platform opens a key for reading whatever its security says");
    return 3;
  }
  return DenyRead(root, argv[2], view) ? 0 : 1;
}
