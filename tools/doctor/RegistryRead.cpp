/*
 * Reads one registry value raw, keeping the key's and the value's errors apart so that a report
 * can tell a missing key from a missing value. The accessors then interpret the stored bytes.
 */
#include "doctor/RegistryRead.h"

#include <cstring>

#include "win/RegistryKey.h"

namespace ssio::doctor {

std::wstring StoredValue::Text() const {
  if (!Present() || (type != REG_SZ && type != REG_EXPAND_SZ)) return std::wstring();
  // The registry does not guarantee a terminator, so the length comes from the byte count and the
  // text is then cut at the first null, if there is one.
  std::wstring text(reinterpret_cast<const wchar_t*>(data.data()), data.size() / sizeof(wchar_t));
  size_t end = text.find(L'\0');
  if (end != std::wstring::npos) text.resize(end);
  return text;
}

DWORD StoredValue::FirstFourBytes() const {
  DWORD value = 0;
  // A single stored byte 01 gives 1, because the remaining bytes stay 0 and the low byte comes
  // first.
  if (Present()) memcpy(&value, data.data(), data.size() < sizeof value ? data.size() : sizeof value);
  return value;
}

StoredValue ReadStoredValue(HKEY root, const std::wstring& subkey, const wchar_t* name, REGSAM view) {
  StoredValue value;
  RegistryKey key;
  value.keyError = RegOpenKeyExW(root, subkey.c_str(), 0, KEY_QUERY_VALUE | view, key.Put());
  if (value.keyError != ERROR_SUCCESS) return value;
  // Values this tool reads are short; a larger one is read in full anyway.
  DWORD size = 0;
  // With no buffer the call reports only type and size; the second call fills the data and sets
  // the size actually read.
  value.valueError = RegQueryValueExW(key.Get(), name, nullptr, &value.type, nullptr, &size);
  if (value.valueError != ERROR_SUCCESS) return value;
  value.data.resize(size);
  value.valueError = RegQueryValueExW(key.Get(), name, nullptr, &value.type, value.data.data(), &size);
  value.data.resize(size);
  return value;
}

}  // namespace ssio::doctor
