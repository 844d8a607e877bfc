#pragma once
// Redirects a predefined registry key (HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER)
// to a fresh scratch key for the whole process, the loaded module included,
// and removes the scratch key afterwards. A volatile scratch key makes every
// non-volatile key creation below it fail (ERROR_CHILD_MUST_BE_VOLATILE),
// which is how tests make an installation fail on Wine and Windows alike.
#include <windows.h>

#include <ostream>
#include <string>
#include <vector>

#include "win/RegistryKey.h"

namespace ssio::test {

class RedirectedHive {
 public:
  explicit RedirectedHive(HKEY predefined, bool volatileRoot = false);
  ~RedirectedHive();
  RedirectedHive(const RedirectedHive&) = delete;
  RedirectedHive& operator=(const RedirectedHive&) = delete;

  bool Ok() const { return m_scratch.IsValid(); }
  HKEY Scratch() const { return m_scratch.Get(); }

 private:
  HKEY m_predefined;
  RegistryKey m_scratch;
  std::wstring m_scratchPath;
};

struct RegistryValue {
  std::wstring key;   // relative to the walked root, "" for the root itself
  std::wstring name;  // "" for the default value
  DWORD type = 0;
  std::vector<BYTE> data;
  bool operator<(const RegistryValue& other) const;
  bool operator==(const RegistryValue& other) const;
};
// key\name = data, REG_SZ data as text: what googletest shows of a value.
void PrintTo(const RegistryValue& value, std::ostream* out);

// Every value below root, in key and name order.
std::vector<RegistryValue> AllValues(HKEY root);
// Every key below root (relative paths), in order.
std::vector<std::wstring> AllKeys(HKEY root);

// REG_SZ data for text with its terminating NUL, as an installer writes it.
std::vector<BYTE> SzData(const std::wstring& text);

bool SetDword(HKEY root, const wchar_t* subkey, const wchar_t* name, DWORD value);
bool SetString(HKEY root, const wchar_t* subkey, const wchar_t* name, const std::wstring& value);
bool DeleteValue(HKEY root, const wchar_t* subkey, const wchar_t* name);

}  // namespace ssio::test
