/*
 * Turns counted bytes into UTF-16 units, with the system converter on Windows and a hand-written
 * decoder elsewhere. An empty result is the only sign of failure a converter gives, and it is what
 * sends the entry point to its second encoding. The cut at the first NUL comes last.
 */
#include "bencode/WideText.h"

#include <climits>

#ifdef _WIN32
#include <windows.h>
#endif

namespace ssio {
namespace {

void CutAtNul(std::wstring& text) {
  std::wstring::size_type nul = text.find(L'\0');
  if (nul != std::wstring::npos) text.resize(nul);
}

#ifdef _WIN32

std::wstring Convert(UINT codePage, const char* bytes, int count) {
  // Sizing call; with an explicit count the converter adds no NUL of its own.
  int units = MultiByteToWideChar(codePage, 0, bytes, count, nullptr, 0);
  if (units <= 0) return std::wstring();
  std::wstring text(static_cast<size_t>(units), L'\0');
  units = MultiByteToWideChar(codePage, 0, bytes, count, &text[0], units);
  text.resize(units > 0 ? static_cast<size_t>(units) : 0);
  return text;
}

#else

// Like the Windows converter without MB_ERR_INVALID_CHARS: each maximal
// invalid subsequence becomes one U+FFFD; code points above U+FFFF become
// surrogate pairs, so a 32-bit wchar_t still holds UTF-16 units.
std::wstring DecodeUtf8(const uint8_t* p, size_t n) {
  std::wstring text;
  text.reserve(n);
  size_t i = 0;
  while (i < n) {
    uint8_t b = p[i];
    if (b < 0x80) {
      text.push_back(static_cast<wchar_t>(b));
      ++i;
      continue;
    }
    uint32_t cp = 0;
    size_t need = 0;
    // Range allowed for the next byte. Some lead bytes narrow it for the second byte only, which
    // rejects overlong forms such as E0 80 80 and values above U+10FFFF.
    uint8_t lo = 0x80, hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
      need = 1;
      cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      need = 2;
      cp = b & 0x0F;
      if (b == 0xE0) lo = 0xA0;
      if (b == 0xED) hi = 0x9F;  // no encoded surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
      need = 3;
      cp = b & 0x07;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;
    } else {
      text.push_back(static_cast<wchar_t>(0xFFFD));
      ++i;
      continue;
    }
    size_t j = i + 1;
    size_t got = 0;
    while (got < need && j < n) {
      uint8_t c = p[j];
      if (c < lo || c > hi) break;
      cp = (cp << 6) | (c & 0x3F);
      lo = 0x80;
      hi = 0xBF;
      ++j;
      ++got;
    }
    // The byte that broke a sequence is not consumed but read afresh: E2 82 41 gives U+FFFD, then
    // A.
    i = j;
    if (got < need) {
      text.push_back(static_cast<wchar_t>(0xFFFD));
    } else if (cp >= 0x10000) {
      // U+1F600 leaves 0xF600: the upper bits 0x3D give D83D, the lower ten 0x200 give DE00.
      cp -= 0x10000;
      text.push_back(static_cast<wchar_t>(0xD800 + (cp >> 10)));
      text.push_back(static_cast<wchar_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      text.push_back(static_cast<wchar_t>(cp));
    }
  }
  return text;
}

#endif

}  // namespace

std::wstring WideFromBencBytes(const uint8_t* data, uint32_t length) {
  if (!data || length == 0) return std::wstring();
#ifdef _WIN32
  // The converter counts in int; no record comes near 2 GiB.
  int count = length > static_cast<uint32_t>(INT_MAX) ? INT_MAX : static_cast<int>(length);
  const char* bytes = reinterpret_cast<const char*>(data);
  std::wstring text = Convert(CP_UTF8, bytes, count);
  if (text.empty()) text = Convert(CP_ACP, bytes, count);
#else
  std::wstring text = DecodeUtf8(data, length);
  if (text.empty()) text.assign(data, data + length);
#endif
  // Cutting after the fallback test keeps text that starts with a NUL from being converted a
  // second time.
  CutAtNul(text);
  return text;
}

}  // namespace ssio
