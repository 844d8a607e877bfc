#pragma once
// Owner of an open registry key: closes it once, keeps GetLastError() across
// the close, cannot be copied.
#include <windows.h>

namespace ssio {

class RegistryKey {
 public:
  RegistryKey() = default;
  ~RegistryKey() { Reset(); }
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;
  RegistryKey(RegistryKey&& other) noexcept : m_key(other.m_key) { other.m_key = nullptr; }

  HKEY Get() const { return m_key; }
  explicit operator bool() const { return m_key != nullptr; }
  // For the out-parameter of RegOpenKeyExW and RegCreateKeyExW.
  HKEY* Receive() {
    Reset();
    return &m_key;
  }
  void Reset() {
    if (m_key == nullptr) return;
    DWORD error = GetLastError();
    RegCloseKey(m_key);
    m_key = nullptr;
    SetLastError(error);
  }

 private:
  HKEY m_key = nullptr;
};

// Opens root\subkey for reading, with extra access flags such as a view flag;
// an empty key when it cannot be opened.
inline RegistryKey OpenKeyForRead(HKEY root, const wchar_t* subkey, REGSAM extra = 0) {
  RegistryKey key;
  if (RegOpenKeyExW(root, subkey, 0, KEY_READ | extra, key.Receive()) != ERROR_SUCCESS) *key.Receive() = nullptr;
  return key;
}

}  // namespace ssio
