/*
 * Checks the conversions that print a byte count with a unit, moving up a unit at each factor of
 * 1024. %Z takes a 64-bit count and %z a 32-bit one, so the argument types in the cases matter.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "FormatHelpers.h"

namespace ssio::test {
namespace {

TEST(SizePrint, Cases) {
  // Decimals are cut off, not rounded: 1023 / 1024 is 0.999 and prints as 0.9 kB. With #, about
  // three digits are shown, so 1.50, 15.0 and 150 lose a decimal at each step.
  const TextCase cases[] = {
      {N("%Z", uint64_t{1023}), "1023 B", "below 1024: bytes"},
      {N("%z", 1023u), "0.9 kB", "z never prints bytes"},
      {N("%Z", uint64_t{1536}), "1.5 kB", "one decimal"},
      {N("%Z", uint64_t{10485760}), "10.0 MB", "megabytes"},
      {N("%z", 0u), "0.0 kB", "zero"},
      {N("%Z", uint64_t{0}), "0 B", "zero bytes"},
      {N("%#Z", uint64_t{1536}), "1.50 kB", "# gives two decimals"},
      {N("%#Z", uint64_t{15360}), "15.0 kB", "# from 10.00 on: one decimal"},
      {N("%#Z", uint64_t{153600}), "150 kB", "# from 100.00 on: none"},
      {N("%#Z", uint64_t{1000}), "1000 B", "# with bytes: plain"},
      {N("%Z", uint64_t{5} << 30), "5.0 GB", "gigabytes"},
      {N("%Z", uint64_t{3} << 40), "3.0 TB", "terabytes"},
      {N("%Z", uint64_t{7} << 50), "7.0 PB", "petabytes"},
      {N("%Z", uint64_t{1} << 62), "4.0 EB", "exabytes"},
      {N("%Z", UINT64_MAX), "15.9 EB", "the largest count does not overflow"},
      {N("%#Z", (uint64_t{1} << 63) + (uint64_t{1} << 59)), "8.50 EB", "exact past 2^63 / 100"},
      {N("%10Z|", uint64_t{1536}), "1.5 kB    |", "left-justified to the width"},
      {N("%-10z|", 1536u), "1.5 kB    |", "and with -"},
      {N("%+Z", uint64_t{1536}), "+1.5 kB", "the number is signed"},
  };
  for (const TextCase& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
}

TEST(SizePrint, BoundariesOfEachUnit) {
  // Just below each switch the lower unit shows its largest amount.
  EXPECT_EQ(N("%Z", uint64_t{1048575}), "1023.9 kB");
  EXPECT_EQ(N("%Z", uint64_t{1048576}), "1.0 MB");
  // Rounding up would give 1024.0 MB here, an amount that belongs to the next unit.
  EXPECT_EQ(N("%Z", (uint64_t{1} << 30) - 1), "1023.9 MB");
  EXPECT_EQ(N("%Z", uint64_t{1} << 30), "1.0 GB");
}

}  // namespace
}  // namespace ssio::test
