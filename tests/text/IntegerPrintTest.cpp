/*
 * Checks how integers and pointers are laid out: sign or prefix, zeros, digits and padding, in 32
 * bits by default and 64 with L. Tables pin down the exact text, including the places where the
 * result differs from printf on purpose. The last test then compares with snprintf over every
 * combination of flags, width and precision on which the two agree.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <string>

#include "FormatHelpers.h"

namespace ssio::test {
namespace {

TEST(IntegerPrint, ConversionsAndFlags) {
  // The width covers sign and prefix as well as digits: %#08x of 0xAB has 0x and two digits, so
  // four zeros go between them, and %#8x puts four spaces in front instead. The 64-bit binary case
  // compares only the length.
  const TextCase cases[] = {
      {N("%05d", -42), "-0042", "zeros go between the sign and the digits"},
      {N("%+d", 7), "+7", "+ on a signed value"},
      {N("%+u", 7u), "7", "+ has no effect on unsigned"},
      {N("% d|% d", 7, -7), " 7|-7", "space takes the sign position"},
      {N("% 4d|", 7), "   7|", "the space sign counts against the width"},
      {N("%.3d", 5), "005", "precision is the minimum digit count"},
      {N("%.0d", 0), "0", "zero always has its digit"},
      {N("%#x", 255u), "0xff", "# prefix"},
      {N("%X", 255u), "FF", "uppercase hex"},
      {N("%#X", 255u), "0xFF", "the prefix stays lowercase"},
      {N("%o", 8u), "10", "octal"},
      {N("%b|%b", 10u, 0u), "1010|0", "binary"},
      {N("%#b", 5u), "0x101", "# puts 0x before binary digits too"},
      {N("%Lb", UINT64_MAX).size() == 64 ? "64" : "", "64", "64-bit binary in full"},
      {N("%Ld", INT64_MIN), "-9223372036854775808", "most negative 64-bit"},
      {N("%d", INT_MIN), "-2147483648", "most negative 32-bit"},
      {N("%u", 0xFFFFFFFFu), "4294967295", "unsigned 32-bit"},
      {N("%#08x", 0xABu), "0x0000ab", "# and 0: zeros after the prefix"},
      {N("%#8x|", 0xABu), "    0xab|", "# and width: spaces before the prefix"},
      {N("u0%03o", 8u), "u0010", "the bencode dump escape"},
      {N("u00%02x", 10u), "u000a", "the bencode dump escape"},
      {N("%p", reinterpret_cast<void*>(0x1234)), "0x00001234", "pointer: 0x and 8 digits"},
      {N("%12p|", reinterpret_cast<void*>(0xBEEF)), "  0x0000beef|", "pointer with a width"},
      {N("%.2p", reinterpret_cast<void*>(0xBEEF)), "0xbeef", "pointer with a precision"},
  };
  for (const TextCase& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
}

// Deliberate differences from printf that callers rely on.
TEST(IntegerPrint, DiffersFromPrintfOnPurpose) {
  // Each note gives printf's result in brackets. A change that brings one of these in line with
  // printf breaks the callers.
  const TextCase cases[] = {
      {N("%#o", 8u), "0x10", "# gives 0x in octal (printf: 010)"},
      {N("%#x", 0u), "0x0", "# gives 0x for zero (printf: 0)"},
      {N("%-05d|", 42), "00042|", "0 wins over - (printf: 42   )"},
      {N("%-08.3d|", 42), "00000042|", "0 with a precision still pads (printf: 042     )"},
      {N("%.0d", 0), "0", "zero precision keeps the digit (printf: empty)"},
      {N("%ld", -1), "-1", "l leaves the size at 32 bits"},
  };
  for (const TextCase& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
}

// Runs of hundreds of characters must come out whole. In the first case the width of 300 is the
// sign, 298 zeros and the 7; in the last, the precision of 280 counts only the digits after the
// point.
TEST(IntegerPrint, LongRunsOfPaddingAndZeros) {
  EXPECT_EQ(N("%0300d", -7), "-" + std::string(298, '0') + "7");
  EXPECT_EQ(N("%300x|", 0xAu), std::string(299, ' ') + "a|");
  EXPECT_EQ(N("%.280d", 7), std::string(279, '0') + "7");
  EXPECT_EQ(N("%:.280d", 7), "0." + std::string(279, '0') + "7");
}

TEST(IntegerPrint, FixedPointFlag) {
  // The value is an integer scaled by a power of ten, and the precision says how many of its
  // digits follow the point. With %0:8.2d, -5 becomes -0.05, five characters, so three more zeros
  // go after the sign to reach eight.
  const TextCase cases[] = {
      {N("%:.2d", 12345), "123.45", "the last two digits after the point"},
      {N("%:.3d", 5), "0.005", "short digits are zero-padded after 0."},
      {N("%:.3d", 123), "0.123", "exactly the precision"},
      {N("%:.0d", 12345), "12345.", "precision 0 ends with the point"},
      {N("%:d", 12345), "12345.", "no precision counts as 0"},
      {N("%:.2d", -5), "-0.05", "the sign comes first"},
      {N("%0:8.2d", -5), "-0000.05", "zeros between sign and digits"},
      {N("%:8.1d|", 15), "     1.5|", "width counts the point"},
  };
  for (const TextCase& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
}

// Where ours agrees with printf (no #, no 0 together with - or a precision,
// no zero value with precision 0), the C runtime is the oracle. + and space
// are left out for unsigned conversions, where runtimes disagree among
// themselves (ours ignores them, as C says).
TEST(IntegerPrint, AgreesWithPrintfOnTheCommonGround) {
  const char* flagSets[] = {"", "-", "+", " ", "+ ", "-+", "0", "0+", "0 "};
  const char* widths[] = {"", "1", "8", "25"};
  const char* precisions[] = {"", ".1", ".3", ".12"};
  const long long values[] = {0, 1, -1, 42, -42, 123456789, INT_MAX, INT_MIN, 4294967295LL};
  const char* conversions = "diuxXo";
  for (const char* flags : flagSets) {
    for (const char* width : widths) {
      for (const char* precision : precisions) {
        const bool zeroFlag = std::string(flags).find('0') != std::string::npos;
        // Skipped because printf drops the 0 flag when a precision is given, while ours still pads
        // with zeros.
        if (zeroFlag && *precision != 0) continue;
        for (const char* conv = conversions; *conv != 0; ++conv) {
          const bool isSigned = *conv == 'd' || *conv == 'i';
          if (!isSigned && std::string(flags).find_first_of("+ ") != std::string::npos) continue;
          const std::string ours = std::string("%") + flags + width + precision + *conv;
          // printf gets ll so that one format serves both sizes. Ours needs L for 64 bits, because
          // it reads a second l as the conversion.
          const std::string theirs = std::string("%") + flags + width + precision + "ll" + *conv;
          const std::string ours64 = std::string("%") + flags + width + precision + "L" + *conv;
          for (long long value : values) {
            char expected[128];
            if (isSigned) {
              // Narrowing to int first gives printf the value our 32-bit conversion sees:
              // 4294967295 becomes -1.
              std::snprintf(expected, sizeof expected, theirs.c_str(), static_cast<long long>(static_cast<int>(value)));
            } else {
              // Going through unsigned keeps the upper half zero: -1 must be shown as 4294967295,
              // not as the largest 64-bit number.
              std::snprintf(expected, sizeof expected, theirs.c_str(),
                            static_cast<unsigned long long>(static_cast<unsigned>(value)));
            }
            EXPECT_EQ(N(ours.c_str(), static_cast<int>(value)), expected) << ours << " of " << value;
            // The factor takes most of the values beyond 32 bits, so a conversion that dropped the
            // upper half would show. Even INT_MIN times it is about -2.1e15, far from overflow.
            std::snprintf(expected, sizeof expected, theirs.c_str(), value * 1000003LL);
            EXPECT_EQ(N(ours64.c_str(), value * 1000003LL), expected) << ours64 << " of " << value * 1000003LL;
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace ssio::test
