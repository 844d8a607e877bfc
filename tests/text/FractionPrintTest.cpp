/*
 * Checks how %f turns a double into a signed integer part, a point and a fixed number of fraction
 * digits. One test lists exact expected texts, including those where the result departs from
 * printf; the other compares against snprintf over a grid of values and precisions.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>

#include "FormatHelpers.h"

namespace ssio::test {
namespace {

TEST(FractionPrint, Cases) {
  // Rounding happens before the number is split at the point: 0.9999999 at six digits is 999999.9
  // millionths, which rounds to 1000000 and so carries into the integer part.
  const TextCase cases[] = {
      {N("%f", 2.5), "2.500000", "six digits by default"},
      {N("%f", 0.05), "0.050000", "leading zeros of the fraction"},
      {N("%.3f", 0.05), "0.050", "precision"},
      {N("%f", 0.0), "0.000000", "zero"},
      {N("%f", -2.25), "-2.250000", "negative"},
      {N("%f", -0.5), "-0.500000", "between -1 and 0 the sign stays"},
      {N("%f", 0.9999999), "1.000000", "a rounding carry goes into the integer part"},
      {N("%.2f", 9.995), "9.99", "9.995 is stored just below: rounds down"},
      {N("%.2f", 1.005 + 1e-9), "1.01", "half up"},
      {N("%.0f", 2.5), "3.", "precision 0: rounded integer and the point"},
      {N("%+f", 1.5), "+1.500000", "+ on the integer part"},
      {N("%12f|", 2.5), "2.500000    |", "padded on the right"},
      {N("%.20f", 0.5), "0.50000000000000000000", "digits past a double's precision are 0"},
      {N("%f", 1e300), "18446744073709551615.000000", "beyond 64 bits the integer part saturates"},
      {N("%f|%f", std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::infinity()), "nan|-inf",
       "not a number and infinity"},
      {N("%f %d", 1.25, 7), "1.250000 7", "the double is consumed whole"},
  };
  for (const TextCase& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
}

// For ordinary magnitudes and precisions our digits are printf's. Exact ties
// are left out: printf rounds them to even, ours rounds half up.
TEST(FractionPrint, AgreesWithPrintfOnOrdinaryValues) {
  const double values[] = {0.125, 3.0, 12345.678, -7.7, 0.001, 99.5, 1e10 + 0.3};
  // %.2f is missing because 0.125 is an exact tie there, and %.0f because 99.5 is one and a point
  // is printed after the integer. Check new values or precisions for ties before adding them.
  const char* formats[] = {"%f", "%.1f", "%.3f", "%.8f"};
  for (const char* format : formats) {
    for (double value : values) {
      char expected[64];
      std::snprintf(expected, sizeof expected, format, value);
      EXPECT_EQ(N(format, value), expected) << format << " of " << value;
    }
  }
}

}  // namespace
}  // namespace ssio::test
