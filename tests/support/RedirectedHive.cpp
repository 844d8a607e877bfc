#include "support/RedirectedHive.h"

#include <algorithm>
#include <atomic>
#include <tuple>

namespace ssio::test {

RedirectedHive::RedirectedHive(HKEY predefined, bool volatileRoot) : m_predefined(predefined) {
  static std::atomic<unsigned> counter{0};
  wchar_t name[96];
  wsprintfW(name, L"Software\\SyncShellIconOverlayTests\\%lu-%u", GetCurrentProcessId(), counter++);
  m_scratchPath = name;
  RegDeleteTreeW(HKEY_CURRENT_USER, m_scratchPath.c_str());
  if (RegCreateKeyExW(HKEY_CURRENT_USER, m_scratchPath.c_str(), 0, nullptr,
                      volatileRoot ? REG_OPTION_VOLATILE : REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                      m_scratch.Put(), nullptr) != ERROR_SUCCESS) {
    m_scratch.Abandon();
    return;
  }
  if (RegOverridePredefKey(predefined, m_scratch.Get()) != ERROR_SUCCESS) m_scratch.Reset();
}

RedirectedHive::~RedirectedHive() {
  if (!m_scratch) return;
  RegOverridePredefKey(m_predefined, nullptr);
  // Closed before the tree goes, as a key still open would keep it.
  m_scratch.Reset();
  RegDeleteTreeW(HKEY_CURRENT_USER, m_scratchPath.c_str());
}

bool RegistryValue::operator<(const RegistryValue& other) const {
  return std::tie(key, name, type, data) < std::tie(other.key, other.name, other.type, other.data);
}

bool RegistryValue::operator==(const RegistryValue& other) const {
  return std::tie(key, name, type, data) == std::tie(other.key, other.name, other.type, other.data);
}

void PrintTo(const RegistryValue& value, std::ostream* out) {
  auto narrow = [](const std::wstring& text) {
    std::string bytes;
    for (wchar_t c : text) bytes += c < 0x80 ? static_cast<char>(c) : '?';
    return bytes;
  };
  *out << narrow(value.key) << "\\" << narrow(value.name) << " (type " << value.type << ") = ";
  if (value.type == REG_SZ && value.data.size() % 2 == 0) {
    std::wstring text(reinterpret_cast<const wchar_t*>(value.data.data()), value.data.size() / 2);
    *out << '"' << narrow(text) << '"';
  } else {
    *out << value.data.size() << " bytes";
  }
}

namespace {

void Walk(HKEY key, const std::wstring& path, std::vector<RegistryValue>* values,
          std::vector<std::wstring>* keys) {
  for (DWORD i = 0;; ++i) {
    wchar_t name[16384];
    DWORD nameLength = 16384;
    BYTE data[65536];
    DWORD dataSize = sizeof data;
    DWORD type = 0;
    if (RegEnumValueW(key, i, name, &nameLength, nullptr, &type, data, &dataSize) != ERROR_SUCCESS) break;
    if (values) values->push_back({path, std::wstring(name, nameLength), type, std::vector<BYTE>(data, data + dataSize)});
  }
  for (DWORD i = 0;; ++i) {
    wchar_t name[256];
    DWORD nameLength = 256;
    if (RegEnumKeyExW(key, i, name, &nameLength, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    std::wstring child = path.empty() ? name : path + L"\\" + name;
    if (keys) keys->push_back(child);
    RegistryKey sub = OpenKeyForRead(key, name);
    if (sub) Walk(sub.Get(), child, values, keys);
  }
}

}  // namespace

std::vector<RegistryValue> AllValues(HKEY root) {
  std::vector<RegistryValue> values;
  Walk(root, L"", &values, nullptr);
  std::sort(values.begin(), values.end());
  return values;
}

std::vector<std::wstring> AllKeys(HKEY root) {
  std::vector<std::wstring> keys;
  Walk(root, L"", nullptr, &keys);
  std::sort(keys.begin(), keys.end());
  return keys;
}

std::vector<BYTE> SzData(const std::wstring& text) {
  const BYTE* begin = reinterpret_cast<const BYTE*>(text.c_str());
  return std::vector<BYTE>(begin, begin + (text.size() + 1) * sizeof(wchar_t));
}

bool SetDword(HKEY root, const wchar_t* subkey, const wchar_t* name, DWORD value) {
  return RegSetKeyValueW(root, subkey, name, REG_DWORD, &value, sizeof value) == ERROR_SUCCESS;
}

bool SetString(HKEY root, const wchar_t* subkey, const wchar_t* name, const std::wstring& value) {
  return RegSetKeyValueW(root, subkey, name, REG_SZ, value.c_str(), DWORD((value.size() + 1) * sizeof(wchar_t))) ==
         ERROR_SUCCESS;
}

bool DeleteValue(HKEY root, const wchar_t* subkey, const wchar_t* name) {
  return RegDeleteKeyValueW(root, subkey, name) == ERROR_SUCCESS;
}

}  // namespace ssio::test
