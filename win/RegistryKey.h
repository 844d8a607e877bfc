#pragma once
// Owner of an open registry key, the one way to open a key for reading, and
// the value reads, each in one call that leaves its output as it was when it
// fails (as Chromium's RegKey does): callers set the default first.
#include <windows.h>

#include <memory>
#include <new>
#include <string>
#include <utility>

#include "win/UniqueOwner.h"

namespace ssio {

struct RegistryKeyTraits {
  using Value = HKEY;
  static Value None() { return nullptr; }
  static bool IsNone(Value key) { return key == nullptr; }
  static void Close(Value key) { RegCloseKey(key); }
  // RegCloseKey answers its error and leaves the thread's as it was.
  static constexpr bool kCloseKeepsLastError = true;
};

// Receive a key with RegOpenKeyExW(..., key.Put()) or RegCreateKeyExW.
using RegistryKey = UniqueOwner<RegistryKeyTraits>;

// Opens root\subkey for reading, with extra access flags such as a view flag;
// an empty key when it cannot be opened.
inline RegistryKey OpenKeyForRead(HKEY root, const wchar_t* subkey, REGSAM extra = 0) {
  RegistryKey key;
  // Whatever a failed open left in the slot is not a key of ours.
  if (RegOpenKeyExW(root, subkey, 0, KEY_READ | extra, key.Put()) != ERROR_SUCCESS) key.Abandon();
  return key;
}

// A REG_DWORD value. Another type or size is ERROR_UNSUPPORTED_TYPE.
inline LONG ReadDword(HKEY key, const wchar_t* name, DWORD* value) {
  DWORD type = 0;
  DWORD read = 0;
  DWORD size = sizeof read;
  LONG result = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&read), &size);
  if (result == ERROR_MORE_DATA) return ERROR_UNSUPPORTED_TYPE;
  if (result != ERROR_SUCCESS) return result;
  if (type != REG_DWORD || size != sizeof read) return ERROR_UNSUPPORTED_TYPE;
  *value = read;
  return ERROR_SUCCESS;
}

// The first four bytes of a value of any type, as a number; a shorter value
// fills the low bytes (a REG_SZ "0" reads as 0x30). For a longer value the
// short query leaves its buffer undefined on Windows (Wine copies the first
// bytes), so that value is read whole and cut; ERROR_OUTOFMEMORY when it
// cannot be held.
inline LONG ReadLeadingDword(HKEY key, const wchar_t* name, DWORD* value) {
  DWORD read = 0;
  DWORD size = sizeof read;
  LONG result = RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&read), &size);
  if (result == ERROR_MORE_DATA) {
    result = RegQueryValueExW(key, name, nullptr, nullptr, nullptr, &size);
    if (result != ERROR_SUCCESS) return result;
    std::unique_ptr<BYTE[]> data(new (std::nothrow) BYTE[size + sizeof read]());
    if (!data) return ERROR_OUTOFMEMORY;
    result = RegQueryValueExW(key, name, nullptr, nullptr, data.get(), &size);
    if (result != ERROR_SUCCESS) return result;
    CopyMemory(&read, data.get(), sizeof read);
  }
  if (result != ERROR_SUCCESS) return result;
  *value = read;
  return ERROR_SUCCESS;
}

// A REG_SZ or REG_EXPAND_SZ value (not expanded), without the terminators it
// was stored with; one stored without any is taken whole. Another type is
// ERROR_UNSUPPORTED_TYPE. A value that grows while it is read is read again.
inline LONG ReadString(HKEY key, const wchar_t* name, std::wstring* value) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    DWORD type = 0;
    DWORD size = 0;
    LONG result = RegQueryValueExW(key, name, nullptr, &type, nullptr, &size);
    if (result != ERROR_SUCCESS) return result;
    if (type != REG_SZ && type != REG_EXPAND_SZ) return ERROR_UNSUPPORTED_TYPE;
    std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
    DWORD got = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    result = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&text[0]), &got);
    if (result == ERROR_MORE_DATA) continue;
    if (result != ERROR_SUCCESS) return result;
    if (type != REG_SZ && type != REG_EXPAND_SZ) return ERROR_UNSUPPORTED_TYPE;
    text.resize(got / sizeof(wchar_t));
    while (!text.empty() && text.back() == L'\0') text.pop_back();
    *value = std::move(text);
    return ERROR_SUCCESS;
  }
  return ERROR_MORE_DATA;
}

}  // namespace ssio
