// Record strings as UTF-16: UTF-8 first, ANSI when that yields nothing,
// cut at the first NUL.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "bencode/WideText.h"

namespace ssio {
namespace {

using namespace std::string_literals;

std::wstring Wide(const std::string& bytes) {
  return WideFromBencBytes(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
}

struct WideCase {
  std::string bytes;
  std::wstring expected;
};

void CheckAll(std::initializer_list<WideCase> cases) {
  for (const WideCase& c : cases) EXPECT_EQ(Wide(c.bytes), c.expected) << "bytes \"" << c.bytes << '"';
}

TEST(WideText, ConvertsUtf8AndCutsAtNul) {
  CheckAll({
    {"", L""},
    {"jdoe", L"jdoe"},
    {"Z\xC3\xBCrich", L"Z\u00FCrich"},
    {"\xE6\x9D\xB1\xE4\xBA\xAC", L"\u6771\u4EAC"},
    // Above U+FFFF: a surrogate pair, also where wchar_t is 32-bit.
    {"\xF0\x9F\x98\x80", std::wstring{wchar_t(0xD83D), wchar_t(0xDE00)}},
    {"ab\0c"s, L"ab"},
    {"\0abc"s, L""},
    {"abc\0"s, L"abc"},
    // The UTF-8 converter, asked without flags, stands in U+FFFD for bytes
    // that are not UTF-8 and so always yields something: the ANSI fallback
    // only sees input that gives no units at all.
    {"Z\xFCrich", L"Z\uFFFDrich"},
    {"\xC3", L"\uFFFD"}});
}

TEST(WideText, NullDataIsEmpty) { EXPECT_EQ(WideFromBencBytes(nullptr, 5), L""); }

}  // namespace
}  // namespace ssio
