#pragma once
// One registry value read as it is stored, for a report that shows the
// value, its type and why it could not be read.
#include <windows.h>

#include <string>
#include <vector>

namespace ssio::doctor {

struct StoredValue {
  LONG keyError = ERROR_SUCCESS;    // opening the key
  LONG valueError = ERROR_SUCCESS;  // querying the value (when the key opened)
  DWORD type = REG_NONE;
  std::vector<BYTE> data;

  bool Present() const { return keyError == ERROR_SUCCESS && valueError == ERROR_SUCCESS; }
  // REG_SZ or REG_EXPAND_SZ data as text, without its terminator.
  std::wstring Text() const;
  // The first four bytes as a number, missing bytes 0: how the module reads
  // a switch whatever its type.
  DWORD FirstFourBytes() const;
};

// view: 0, KEY_WOW64_64KEY or KEY_WOW64_32KEY. name null: the default value.
StoredValue ReadStoredValue(HKEY root, const std::wstring& subkey, const wchar_t* name, REGSAM view);

}  // namespace ssio::doctor
