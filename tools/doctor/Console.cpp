/*
 * Small text helpers for the reports: output as UTF-8, and readable forms of errors, registry
 * types, sizes and foreign text. They keep no state and return their results as strings, so the
 * callers put lines together and then hand them to Print or PrintError.
 */
#include "doctor/Console.h"

#include <cstdio>
#include <cwchar>

#include "doctor/Json.h"

namespace ssio::doctor {

void Print(const std::wstring& text) {
  std::string bytes = Utf8(text);
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
}

void PrintError(const std::wstring& text) {
  // Standard output is buffered. Flushing it first keeps the order right when both streams end in
  // the same pipe or file, as in a bundle's text reports.
  std::fflush(stdout);
  std::string bytes = Utf8(text);
  std::fwrite(bytes.data(), 1, bytes.size(), stderr);
}

std::wstring Hex(HRESULT hr) {
  wchar_t text[16];
  std::swprintf(text, 16, L"0x%08lX", static_cast<unsigned long>(hr));
  return text;
}

std::wstring ErrorText(DWORD error) {
  std::wstring text = L"error " + std::to_wstring(error);
  wchar_t message[256] = {};
  // Inserts are ignored because there are no arguments to fill a message's %1. If the system has
  // no English text for the code, the length is 0 and just the number is shown.
  DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
                                MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT), message, 256, nullptr);
  // System messages end in a line break, which would split the caller's line.
  while (length > 0 && (message[length - 1] == L'\n' || message[length - 1] == L'\r' || message[length - 1] == L' '))
    message[--length] = L'\0';
  if (length > 0) text += L" (" + std::wstring(message, length) + L")";
  return text;
}

std::wstring RegTypeName(DWORD type) {
  switch (type) {
    case REG_NONE: return L"REG_NONE";
    case REG_SZ: return L"REG_SZ";
    case REG_EXPAND_SZ: return L"REG_EXPAND_SZ";
    case REG_BINARY: return L"REG_BINARY";
    case REG_DWORD: return L"REG_DWORD";
    case REG_DWORD_BIG_ENDIAN: return L"REG_DWORD_BIG_ENDIAN";
    case REG_MULTI_SZ: return L"REG_MULTI_SZ";
    case REG_QWORD: return L"REG_QWORD";
  }
  return L"type " + std::to_wstring(type);
}

std::wstring WineVersion() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  if (ntdll == nullptr) return std::wstring();
  using WineGetVersion = const char*(__cdecl*)();
  auto get = reinterpret_cast<WineGetVersion>(reinterpret_cast<void (*)()>(GetProcAddress(ntdll, "wine_get_version")));
  if (get == nullptr) return std::wstring();
  std::wstring version;
  for (const char* c = get(); c != nullptr && *c != '\0'; ++c) version += static_cast<wchar_t>(static_cast<unsigned char>(*c));
  // Wine without a version text gives "?", because an empty result means Windows.
  return version.empty() ? L"?" : version;
}

std::wstring Visible(const std::wstring& text) {
  std::wstring shown;
  shown.reserve(text.size());
  for (wchar_t c : text) {
    // Escapes the control ranges below 0x20 and from 0x7F to 0x9F, so two hex digits are enough: a
    // line feed becomes \x0A.
    if (c >= 0x20 && c != 0x7F && !(c >= 0x80 && c < 0xA0)) {
      shown += c;
      continue;
    }
    wchar_t escape[8];
    swprintf(escape, 8, L"\\x%02X", unsigned(c));
    shown += escape;
  }
  return shown;
}

// Divides by 1024 until the value is below that or the unit is TiB, the largest one here. 65536
// gives "64 KiB" and 1536 gives "1.5 KiB".
std::wstring SizeText(uint64_t bytes) {
  if (bytes < 1024) return std::to_wstring(bytes) + (bytes == 1 ? L" byte" : L" bytes");
  const wchar_t* const units[] = {L"KiB", L"MiB", L"GiB", L"TiB"};
  double value = double(bytes) / 1024;
  size_t unit = 0;
  while (value >= 1024 && unit + 1 < 4) {
    value /= 1024;
    ++unit;
  }
  wchar_t text[32];
  // Whole numbers as they are ("64 KiB"), others to one decimal.
  if (value == double(uint64_t(value))) swprintf(text, 32, L"%llu %ls", (unsigned long long)value, units[unit]);
  else swprintf(text, 32, L"%.1f %ls", value, units[unit]);
  return text;
}

}  // namespace ssio::doctor
