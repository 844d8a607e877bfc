// The grammar and the driver loop: flags, width, precision, length, the
// conversion dispatch, and where the loop stops.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "text/FormatDriver.h"
#include "text/FormatSink.h"
#include "FormatHelpers.h"

namespace ssio::test {
namespace {

TEST(FormatDriver, GrammarCases) {
  // Several cases put a plain conversion after an odd one to show where the argument list stands:
  // in %q%d the 5 still reaches %d, and in %Ld %d the 7 arrives only if all 64 bits before it were
  // consumed.
  const TextCase cases[] = {
      {N("%q%d", 5), "5", "unrecognised conversion takes no argument"},
      {N("a%qb"), "ab", "unrecognised conversion prints nothing"},
      {N("abc%"), "abc", "lone % at the end"},
      {N("ab%-5"), "ab", "format ends inside a conversion"},
      {N("%5%|%-3%"), "%|%", "%% ignores the width"},
      {N("%*d|", 5, 42), "   42|", "* width"},
      {N("%*d|", -5, 42), "42   |", "negative * width sets -"},
      {N("%.*d", 3, 5), "005", ".* precision"},
      {N("%.*d", -2, 5), "5", ".* below 1 counts as 0"},
      {N("%.d", 0), "0", ". alone leaves the precision absent"},
      {N("%.s", "abc"), "abc", ". alone with a string"},
      {N("%-+-5d|", 7), "+7   |", "flags repeat in any order"},
      {N("%ld", -1), "-1", "l is ignored: 32-bit"},
      {N("%lx", 0xFFFFFFFFu), "ffffffff", "l is ignored: 32-bit unsigned"},
      {N("%ls", "ab"), "ab", "l does not change the string width"},
      {N("%lld", 5), "d", "one length letter: the second l is the conversion"},
      {N("%Ld", INT64_MIN), "-9223372036854775808", "L takes 64 bits"},
      {N("%Lu|%Lx", UINT64_MAX, uint64_t{0xABCDEF0123}), "18446744073709551615|abcdef0123", "L unsigned"},
      {N("%Ld %d", int64_t{1} << 40, 7), "1099511627776 7", "the 64-bit argument is consumed whole"},
  };
  for (const TextCase& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
}

TEST(FormatDriver, HugeWidthsSaturateAndCostOnlyTheRoom) {
  char buffer[8];
  // The width does not fit in 32 bits and still counts as a very large one. The padding comes
  // before the digit, so the seven characters of room fill with spaces and the 1 is never stored.
  EXPECT_EQ(FormatToBuffer(buffer, sizeof buffer, "%99999999999d", 1), 7u);
  EXPECT_STREQ(buffer, "       ");
  // INT_MIN has no positive counterpart in an int, so turning a negative * width into
  // left-justification plus a width needs care at this value. The text comes first here, then five
  // spaces.
  EXPECT_EQ(FormatToBuffer(buffer, sizeof buffer, "%-*s|", INT_MIN, "ab"), 7u);
  EXPECT_STREQ(buffer, "ab     ");
  EXPECT_EQ(FormatToBuffer(buffer, sizeof buffer, "%.99999999999d", 1), 7u);
  EXPECT_STREQ(buffer, "0000000");
}

TEST(FormatDriver, WideFormatCharactersAreNotTruncatedToBytes) {
  // 0x164 and 0x125 end in the bytes of 'd' and '%': neither may act as one.
  EXPECT_EQ(W(L"%\x0164|%d", 5), L"|5");
  // The literal is split because d is a hex digit: written together, the escape would swallow it
  // and become 0x125D.
  EXPECT_EQ(W(L"a\x0125" L"d", 5), L"a\x0125" L"d");
  EXPECT_EQ(W(L"\x20AC%d\x00E9", 5), L"\x20AC" L"5\x00E9");
}

// Counts what the driver asks for; every text is "x".
struct CountingArgs {
  // Raised once by each method below, whatever type it hands out, so it equals the number of
  // arguments the driver asked for.
  int requests = 0;
  int Int() { return ++requests, 1; }
  unsigned UInt() { return ++requests, 1u; }
  uint64_t UInt64() { return ++requests, 1u; }
  double Double() { return ++requests, 1.0; }
  const void* Pointer() { return ++requests, nullptr; }
  const char* NarrowText() { return ++requests, "x"; }
  const wchar_t* WideText() { return ++requests, L"x"; }
  const uint8_t* Digest() { return ++requests, nullptr; }
  const ByteRange* Bytes() { return ++requests, nullptr; }
  const NetAddress* Address() { return ++requests, nullptr; }
  Ipv6Address Ipv6() { return ++requests, Ipv6Address{}; }
  const void* Entity() { return ++requests, nullptr; }
};

// RunFormat accepts any argument source with these methods, so a counter can replace a real
// argument list. The requests must stop when the sink is full, not merely have their output
// dropped.
TEST(FormatDriver, StopsReadingArgumentsOnceTheSinkIsFull) {
  struct Case {
    size_t size;
    const char* format;
    int requests;
  };
  const Case cases[] = {
      {5, "abcd%s%s", 0},   // full after the literal
      {5, "ab%s%s%s%s", 2}, // full after the second "x"
      {1, "%d%d", 0},       // no room at all
      {64, "%*.*d%s", 4},   // * and .* each take one
  };
  for (const Case& c : cases) {
    char buffer[64];
    // The sink's limit is one less than the size: size 5 leaves room for four characters, so "ab"
    // and two texts of "x" fill it and the last two %s ask for nothing.
    FormatSink sink = MakeFixedNarrowSink(buffer, c.size);
    CountingArgs args;
    RunFormat(sink, c.format, args);
    EXPECT_EQ(args.requests, c.requests) << c.format;
  }
}

}  // namespace
}  // namespace ssio::test
