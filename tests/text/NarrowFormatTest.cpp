/*
 * Checks the two narrow entry points. FormatToBuffer writes into a caller's array, cuts the text
 * to fit, terminates it and returns the count stored; AppendFormat adds to a GrowableBuffer, with
 * a limit on each call and no terminator.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "FormatHelpers.h"

namespace ssio::test {
namespace {

TEST(FormatToBuffer, SizeOneStoresOnlyTheTerminator) {
  char buffer[4] = {'x', 'x', 'x', 'x'};
  EXPECT_EQ(FormatToBuffer(buffer, 1, "abcdefgh"), 0u);
  EXPECT_EQ(buffer[0], '\0');
  EXPECT_EQ(buffer[1], 'x');
}

TEST(FormatToBuffer, ReturnsTheCountStoredNotTheFullLength) {
  char buffer[8];
  std::memset(buffer, 'x', sizeof buffer);
  EXPECT_EQ(FormatToBuffer(buffer, 5, "abcdefgh"), 4u);
  // Comparing six bytes shows both the terminator at index 4 and that the byte after it was left
  // alone.
  EXPECT_EQ(std::string(buffer, 6), std::string("abcd\0x", 6));
  // Cut inside a conversion, at each kind of piece.
  const struct {
    const char* format;
    int value;
    const char* expected;
  } cases[] = {{"ab%d", 123456, "ab12"}, {"%-9d|", 7, "7   "}, {"%9d", 7, "    "}, {"%+.6d", 7, "+000"}};
  // Each text is longer than the four characters of room: %+.6d of 7 would be +000007 and is cut
  // to +000, inside its zeros.
  for (const auto& c : cases) {
    EXPECT_EQ(FormatToBuffer(buffer, 5, c.format, c.value), 4u) << c.format;
    EXPECT_STREQ(buffer, c.expected) << c.format;
  }
}

// With size 0 there is no place even for a terminator, so the buffer stays as it was. A null
// format with room still leaves an empty, terminated text.
TEST(FormatToBuffer, SizeZeroAndNullFormatAreHarmless) {
  char buffer[2] = {'x', 'x'};
  EXPECT_EQ(FormatToBuffer(buffer, 0, "abc"), 0u);
  EXPECT_EQ(buffer[0], 'x');
  EXPECT_EQ(FormatToBuffer(buffer, sizeof buffer, nullptr), 0u);
  EXPECT_EQ(buffer[0], '\0');
}

TEST(FormatToBuffer, FormatsOfTheModule) {
  const TextCase cases[] = {
      {N("CLSID\\%s", "{581FFA02-FC33-0003-0402-95003A5CDE89}"), "CLSID\\{581FFA02-FC33-0003-0402-95003A5CDE89}", ""},
      {N("%s\\*.*", "C:\\S"), "C:\\S\\*.*", ""},
      {N("%s:%d", "host", 80), "host:80", ""},
      {N("%S (%s) %s", L"2026-01-02 03:04:05", "explorer.exe 1234", "OK"),
       "2026-01-02 03:04:05 (explorer.exe 1234) OK", ""},
      {N("***"), "***", ""},
  };
  for (const TextCase& c : cases) EXPECT_EQ(c.got, c.expected);
}

TEST(AppendFormat, AppendsWithoutATerminator) {
  GrowableBuffer buffer;
  AppendFormat(buffer, "%s=", "key");
  AppendFormat(buffer, "%Ld", int64_t{-5});
  EXPECT_EQ(std::string(static_cast<const char*>(buffer.data), buffer.length), "key=-5");
}

TEST(AppendFormat, OneCallAddsAtMost32767Characters) {
  const std::string big(40000, 'q');
  GrowableBuffer buffer;
  AppendFormat(buffer, "%s", big.c_str());
  // The limit belongs to the call, not to the buffer: the next call starts afresh and adds its
  // four characters, giving 32771.
  EXPECT_EQ(buffer.length, 32767u);
  AppendFormat(buffer, "%s", "tail");
  ASSERT_EQ(buffer.length, 32771u);
  // Starts two characters before the join to show that nothing lies between the two texts.
  EXPECT_EQ(std::string(static_cast<const char*>(buffer.data) + 32765, 6), "qqtail");
}

}  // namespace
}  // namespace ssio::test
