#pragma once
// Owner of an open registry key, and the one way to open a key for reading.
#include <windows.h>

#include "win/UniqueOwner.h"

namespace ssio {

struct RegistryKeyTraits {
  using Value = HKEY;
  static Value None() { return nullptr; }
  static bool IsNone(Value key) { return key == nullptr; }
  static void Close(Value key) { RegCloseKey(key); }
};

// Receive a key with RegOpenKeyExW(..., key.Put()) or RegCreateKeyExW.
using RegistryKey = UniqueOwner<RegistryKeyTraits>;

// Opens root\subkey for reading, with extra access flags such as a view flag;
// an empty key when it cannot be opened.
inline RegistryKey OpenKeyForRead(HKEY root, const wchar_t* subkey, REGSAM extra = 0) {
  RegistryKey key;
  if (RegOpenKeyExW(root, subkey, 0, KEY_READ | extra, key.Put()) != ERROR_SUCCESS) {
    // Whatever a failed open left in the slot is not a key of ours.
    key.Release();
  }
  return key;
}

}  // namespace ssio
