#pragma once
// Short ways to format in tests: N for narrow text through FormatToBufferV
// (a buffer far larger than any case here), W for wide text via FormatWide.

#include <cstdarg>
#include <string>

#include "text/strfmt.h"

namespace ssio::test {

inline std::string N(const char* format, ...) {
  static char buffer[65536];
  va_list args;
  va_start(args, format);
  const size_t stored = FormatToBufferV(buffer, sizeof buffer, format, args);
  va_end(args);
  return std::string(buffer, stored);
}

inline std::wstring W(const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  std::wstring text = FormatWideV(format, args);
  va_end(args);
  return text;
}

// Wide text of ASCII, for comparing with the narrow expectations.
inline std::wstring Widen(const std::string& text) {
  std::wstring wide;
  for (char c : text) wide.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
  return wide;
}

struct TextCase {
  std::string got;
  const char* expected;
  const char* what;
};

}  // namespace ssio::test
