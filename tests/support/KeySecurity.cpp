#include "support/KeySecurity.h"

#include <aclapi.h>

#include <string>

#include "win/RegistryKey.h"

namespace ssio::test {
namespace {

struct LocalMemoryTraits {
  using Value = PACL;
  static Value None() { return nullptr; }
  static bool IsNone(Value acl) { return acl == nullptr; }
  static void Close(Value acl) { LocalFree(acl); }
};
using LocalAcl = UniqueOwner<LocalMemoryTraits>;

}  // namespace

bool DenyKeyRead(HKEY root, const wchar_t* subkey, REGSAM view) {
  RegistryKey key;
  if (RegCreateKeyExW(root, subkey, 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr, key.Put(), nullptr) !=
      ERROR_SUCCESS)
    return false;
  EXPLICIT_ACCESSW deny = {};
  wchar_t everyone[] = L"EVERYONE";
  BuildExplicitAccessWithNameW(&deny, everyone, KEY_READ, DENY_ACCESS, NO_INHERITANCE);
  LocalAcl acl;
  if (SetEntriesInAclW(1, &deny, nullptr, acl.Put()) != ERROR_SUCCESS) return false;
  return SetSecurityInfo(key.Get(), SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION, nullptr, nullptr, acl.Get(),
                         nullptr) == ERROR_SUCCESS;
}

bool PlatformEnforcesKeySecurity() {
  const std::wstring probe = L"Software\\DenyKeyReadProbe" + std::to_wstring(GetCurrentProcessId());
  bool denied = false;
  if (DenyKeyRead(HKEY_CURRENT_USER, probe.c_str())) {
    RegistryKey opened;
    denied = RegOpenKeyExW(HKEY_CURRENT_USER, probe.c_str(), 0, KEY_READ, opened.Put()) != ERROR_SUCCESS;
    // Whatever a failed open left in the slot is not a key of ours.
    if (denied) opened.Abandon();
  }
  RegDeleteKeyW(HKEY_CURRENT_USER, probe.c_str());
  return denied;
}

}  // namespace ssio::test
