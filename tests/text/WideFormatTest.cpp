/*
 * Checks whole wide texts from FormatWide and FormatWideAllocV: typical formats, empty ones,
 * lengths around the 256-unit stack area and the cut at kWideFormatLimit. The allocating form
 * returns a heap block, which each test checks for null, reads and then frees.
 */
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdlib>
#include <cwchar>
#include <string>

#include "FormatHelpers.h"

namespace ssio::test {
namespace {

// Packs its arguments into the va_list that FormatWideAllocV takes. The caller owns the returned
// block and releases it with std::free.
wchar_t* AllocWide(const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  wchar_t* text = FormatWideAllocV(format, args);
  va_end(args);
  return text;
}

TEST(FormatWide, LogLineAndRegistryFormats) {
  EXPECT_EQ(W(L"%S (%s) %s", "2026-01-02 03:04:05", L"explorer.exe 1234", L"ShellFolderOverlayIcon C:\\S"),
            L"2026-01-02 03:04:05 (explorer.exe 1234) ShellFolderOverlayIcon C:\\S");
  EXPECT_EQ(W(L"CLSID\\%s\\InprocServer32", L"{581FFA02-FC33-0003-0402-95003A5CDE89}"),
            L"CLSID\\{581FFA02-FC33-0003-0402-95003A5CDE89}\\InprocServer32");
  EXPECT_EQ(W(L"%s\\%s", L"a", L"b"), L"a\\b");
  // The low 32 bits of 1 << 40 are zero, so a %Ld that read only those would print 0.
  EXPECT_EQ(W(L"%d %X %Ld %u", -3, 255u, int64_t{1} << 40, 7u), L"-3 FF 1099511627776 7");
}

TEST(FormatWide, EmptyFormatGivesEmptyText) {
  EXPECT_EQ(W(L""), L"");
  EXPECT_EQ(FormatWide(nullptr), L"");
}

// In the padded case the number takes 1048570 units, which leaves room for 6 of the 8 letters.
TEST(FormatWide, TextIsCutAtExactly1048576Characters) {
  const std::wstring big(kWideFormatLimit + 100, L'w');
  const std::wstring text = FormatWide(L"%s%s", big.c_str(), L"never");
  ASSERT_EQ(text.size(), 1048576u);
  EXPECT_EQ(text.back(), L'w');
  // The literal run and padding are cut the same way.
  EXPECT_EQ(FormatWide(L"%1048570d%s", 5, L"abcdefgh").size(), 1048576u);
  EXPECT_EQ(FormatWide(L"%s", std::wstring(kWideFormatLimit, L'x').c_str()).size(), 1048576u);
}

// Short texts stay on the stack and long ones move to the heap midway; the
// result must not show where that happened.
TEST(FormatWide, TextsAroundTheStackAreaComeOutWhole) {
  for (size_t length : {255u, 256u, 257u, 700u}) {
    // The three units left out are "12" and the last character, so the whole text has exactly the
    // length under test: 255 means a head of 252.
    const std::wstring head(length - 3, L'h');
    const std::wstring expected = head + L"12" + L"\x00E9";
    EXPECT_EQ(W(L"%s%d%S", head.c_str(), 12, "\xE9"), expected) << length;
    wchar_t* block = AllocWide(L"%s%d%S", head.c_str(), 12, "\xE9");
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(std::wstring(block), expected) << length;
    std::free(block);
  }
  // The first field ends at unit 250 and the second at 260, so the trailing padding crosses unit
  // 256.
  EXPECT_EQ(W(L"%250s%-10d|", L"x", 5), std::wstring(249, L' ') + L"x5         |");
}

TEST(FormatWide, KeepsZeroUnitsInsideTheText) { EXPECT_EQ(W(L"a%cb", 0), std::wstring(L"a\0b", 3)); }

TEST(FormatWideAllocV, GivesATerminatedHeapText) {
  wchar_t* text = AllocWide(L"%s-%d", L"id", 42);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, L"id-42");
  std::free(text);
  wchar_t* empty = AllocWide(L"");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty[0], L'\0');
  std::free(empty);
}

TEST(FormatWideAllocV, LongTextIsTerminatedAfterTheLimit) {
  const std::string big(kWideFormatLimit + 1, 'n');
  wchar_t* text = AllocWide(L"%S", big.c_str());
  ASSERT_NE(text, nullptr);
  // wcslen stops at the terminator, so finding it here shows that it comes after the limit and
  // does not take the place of a character.
  EXPECT_EQ(std::wcslen(text), 1048576u);
  std::free(text);
}

}  // namespace
}  // namespace ssio::test
