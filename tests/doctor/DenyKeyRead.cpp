// Makes a registry key unreadable for the doctor's end-to-end test: sets a
// DACL on it that denies everyone KEY_READ (creating the key if need be).
// Exits 3 when the platform opens such a key for reading all the same,
// probed on a key of its own first.
//   deny-key-read HKLM|HKCU SUBKEY 32|64
#include <windows.h>

#include <cstdio>
#include <string>

#include "support/KeySecurity.h"

int wmain(int argc, wchar_t** argv) {
  if (argc != 4) return 2;
  HKEY root = std::wstring(argv[1]) == L"HKLM" ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
  REGSAM view = std::wstring(argv[3]) == L"32" ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;
  if (!ssio::test::PlatformEnforcesKeySecurity()) {
    std::puts("this platform opens a key for reading whatever its security says");
    return 3;
  }
  return ssio::test::DenyKeyRead(root, argv[2], view) ? 0 : 1;
}
