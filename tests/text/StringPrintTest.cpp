/*
 * Checks how the text conversions %s, %S, %m and %c come out in narrow and wide formats: width,
 * precision, null and very low pointers, and the cut at the end of a small buffer. Most
 * expectations are written out by hand; the last test takes them from snprintf instead. Each test
 * builds its own input, so they share only the two low pointers and can run in any order.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "FormatHelpers.h"

namespace ssio::test {
namespace {

// Neither address points to text, so the formatter has to tell from the value alone. 0xFFFF is the
// highest value still below 0x10000 and so tests the edge of that range.
const char* const kErrorPointer = reinterpret_cast<const char*>(0x1234);
const wchar_t* const kWideErrorPointer = reinterpret_cast<const wchar_t*>(0xFFFF);

TEST(StringPrint, NarrowCases) {
  const TextCase cases[] = {
      {N("%5s|", ""), "|", "an empty string prints no padding"},
      {N("%5s", "ab"), "   ab", "right-justified"},
      {N("%-5s|", "ab"), "ab   |", "left-justified"},
      {N("%.2s", "abcd"), "ab", "precision limits the characters"},
      {N("%.9s", "abcd"), "abcd", "the terminator comes first"},
      {N("%s", static_cast<const char*>(nullptr)), "<NULL>", "null pointer"},
      {N("%s", kErrorPointer), "<ERROR>", "pointer below 0x10000"},
      {N("%8s|", static_cast<const char*>(nullptr)), "  <NULL>|", "the marker is padded"},
      {N("%.3s", static_cast<const char*>(nullptr)), "<NU", "and cut by the precision"},
      {N("%S", L"wide"), "wide", "%S takes the other width"},
      {N("%S", L"\x0141\x0142"), "AB", "a narrow sink keeps the low byte"},
      {N("%S", static_cast<const wchar_t*>(nullptr)), "<NULL>", "null wide pointer"},
      {N("%S", kWideErrorPointer), "<ERROR>", "wide pointer below 0x10000"},
      {N("%-4S|", L"x"), "x   |", "wide text padded"},
      {N("%c%c", 'a', 0x142), "aB", "%c keeps the low byte"},
      {N("%3c|%-3c|", 'x', 'y'), "  x|y  |", "%c padded to the width"},
      {N("%05s", "ab"), "   ab", "0 does not apply to text"},
      {N("%-05s|", "ab"), "ab   |", "- still left-justifies text"},
  };
  // The conversions already ran while the table was being built; this loop only compares.
  for (const TextCase& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
}

TEST(StringPrint, CountedTextTakesExactlyThePrecision) {
  const char counted[] = {'a', 'b', '\0', 'c', 'd'};
  // The length 4 is needed: without it the expected string would end at the zero and hold just
  // "ab".
  EXPECT_EQ(N("%.4m", counted), std::string("ab\0c", 4));
  // Precision picks the characters and width then pads them: 2 of 6 columns are text, so 4 spaces
  // come first.
  EXPECT_EQ(N("%6.2m|", counted), "    ab|");
  EXPECT_EQ(N("%-6.2m|", counted), "ab    |");
  // Without a precision, or without text, there is nothing to count.
  EXPECT_EQ(N("%m|", counted), "|");
  EXPECT_EQ(N("%.3m|", static_cast<const char*>(nullptr)), "|");
}

TEST(StringPrint, WideCases) {
  EXPECT_EQ(W(L"%s", L"\x20AC" L"uro"), L"\x20AC" L"uro");
  EXPECT_EQ(W(L"%S", "narrow"), L"narrow");
  EXPECT_EQ(W(L"%S", "\xE9"), L"\x00E9");  // bytes widen as Latin-1
  EXPECT_EQ(W(L"%s|%S", static_cast<const wchar_t*>(nullptr), static_cast<const char*>(nullptr)), L"<NULL>|<NULL>");
  EXPECT_EQ(W(L"%s|%S", kWideErrorPointer, kErrorPointer), L"<ERROR>|<ERROR>");
  EXPECT_EQ(W(L"%-6s|%6S|", L"ab", "cd"), L"ab    |    cd|");
  // The two precisions count separately: 1 unit of "xyz" and 2 of "uvw" give "xuv".
  EXPECT_EQ(W(L"%.1s%.2S", L"xyz", "uvw"), L"xuv");
  // %c in a wide format keeps the low 16 bits.
  EXPECT_EQ(W(L"%c", 0x120AC), L"\x20AC");
  EXPECT_EQ(W(L"%3c", L'q'), L"  q");
}

TEST(StringPrint, PaddingIsCutWithTheText) {
  // Runs longer than one block of padding.
  EXPECT_EQ(N("%200s|", "x"), std::string(199, ' ') + "x|");
  EXPECT_EQ(N("%-130S|", L"y"), "y" + std::string(129, ' ') + "|");
  // Room for five characters and the terminator. The expected return value is the 5 characters
  // stored, not the length the whole text would have had.
  char buffer[6];
  // Padding counts against the room first: the text is cut after it.
  EXPECT_EQ(FormatToBuffer(buffer, sizeof buffer, "%8s", "abc"), 5u);
  EXPECT_STREQ(buffer, "     ");
  // Left-justified, the text goes first: "abc" leaves room for 2 of the 5 spaces, and the bar is
  // lost.
  EXPECT_EQ(FormatToBuffer(buffer, sizeof buffer, "%-8s|", "abc"), 5u);
  EXPECT_STREQ(buffer, "abc  ");
  // No room left: no padding either.
  EXPECT_EQ(FormatToBuffer(buffer, sizeof buffer, "12345%8s", "abc"), 5u);
  EXPECT_STREQ(buffer, "12345");
}

// Plain %s with width, precision and - agrees with printf.
TEST(StringPrint, AgreesWithPrintfOnTheCommonGround) {
  const char* texts[] = {"a", "hello", "a longer text of words"};
  const char* specs[] = {"%s", "%10s", "%-10s", "%.3s", "%10.3s", "%-10.3s", "%2s", "%.0s|"};
  for (const char* spec : specs) {
    for (const char* text : texts) {
      // The longest text has 22 characters, so snprintf never cuts here. Longer texts or widths
      // need a larger array, or the expected side would be cut at 63.
      char expected[64];
      std::snprintf(expected, sizeof expected, spec, text);
      EXPECT_EQ(N(spec, text), expected) << spec << " of " << text;
    }
  }
}

}  // namespace
}  // namespace ssio::test
