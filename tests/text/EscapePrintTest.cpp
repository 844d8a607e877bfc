/*
 * Pins down the percent escapes of narrow text. %U keeps a fixed set of characters and escapes the
 * rest, while %e escapes every byte; for both, a precision counts input bytes, not output
 * characters.
 */
#include <gtest/gtest.h>

#include <string>

#include "FormatHelpers.h"

namespace ssio::test {
namespace {

TEST(EscapePrint, Cases) {
  // No terminator follows the b, so only the precision of %.3e ends the read.
  const char counted[] = {'a', '\0', 'b'};
  const TextCase cases[] = {
      {N("%U", "x y"), "x%20y", "URL escape"},
      {N("%U", "a b/c"), "a%20b/c", "slash is kept"},
      {N("%U", "AZaz09-_.~/"), "AZaz09-_.~/", "the kept set"},
      {N("%U", "%+?&=\xC3\xA9"), "%25%2b%3f%26%3d%c3%a9", "lowercase hex for the rest"},
      {N("%e", "AB"), "%41%42", "every byte escaped"},
      {N("%.1U", "xyz"), "x", "precision is the input length"},
      {N("%.3e", counted), "%61%00%62", "a counted input goes past a NUL"},
      {N("%10U|", "ab"), "ab|", "width is ignored"},
      {N("%U|%e", static_cast<const char*>(nullptr), static_cast<const char*>(nullptr)), "<NULL>|<NULL>", "null"},
  };
  for (const TextCase& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
}

TEST(EscapePrint, WideFormatGetsTheSameText) { EXPECT_EQ(W(L"%U", "x y\xFF"), L"x%20y%ff"); }

TEST(EscapePrint, EscapesAreCutAtTheRoom) {
  char buffer[6];
  // Five characters fit before the NUL: %61 whole, then two of the next three, so a cut can leave
  // half an escape.
  EXPECT_EQ(FormatToBuffer(buffer, sizeof buffer, "%e", "abcdef"), 5u);
  EXPECT_STREQ(buffer, "%61%6");
}

}  // namespace
}  // namespace ssio::test
