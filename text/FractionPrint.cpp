#include <cmath>

#include "text/FormatEngine.h"
#include "text/StagedOutput.h"

namespace ssio {
namespace {

// A double carries 17 significant digits; further fraction digits print as 0.
constexpr int kMostScaledDigits = 17;

uint64_t PowerOfTen(int n) {
  uint64_t p = 1;
  while (n-- > 0) p *= 10;
  return p;
}

}  // namespace

// The integer part takes the conversion's sign flags and # but no width; the
// fraction has `precision` digits (6 when absent), then the whole text is
// padded on the right. Choices of ours: a value in (-1, 0) keeps its sign
// ("-0.500000"); the fraction is rounded half up at its last digit and a
// carry goes into the integer part (0.9999999 prints 1.000000); a precision
// of 0 prints the rounded integer and the point ("3." for 2.5); NaN prints
// "nan" and infinities "inf" / "-inf"; magnitudes from 2^64 up print
// 18446744073709551615 as their integer part.
void PrintFraction(FormatSink& sink, const FormatSpec& spec, double value) {
  StagedOutput out(sink);
  const uint64_t start = out.Produced();
  FormatSpec integer;
  integer.flags = kFlagSigned | (spec.flags & (kFlagPlus | kFlagSpace | kFlagHash));
  const bool negative = std::signbit(value) && value != 0;
  if (std::isnan(value)) {
    out.Put("nan", 3);
  } else if (std::isinf(value)) {
    if (negative) out.Put('-');
    out.Put("inf", 3);
  } else {
    const int places = spec.precision < 0 ? 6 : spec.precision;
    const int scaledDigits = places < kMostScaledDigits ? places : kMostScaledDigits;
    const double magnitude = std::fabs(value);
    uint64_t whole = UINT64_MAX;
    double fraction = 0;
    if (magnitude < 18446744073709551616.0) {
      whole = static_cast<uint64_t>(magnitude);
      fraction = magnitude - static_cast<double>(whole);
    }
    const uint64_t scale = PowerOfTen(scaledDigits);
    uint64_t digits = static_cast<uint64_t>(fraction * static_cast<double>(scale) + 0.5);
    if (digits >= scale) {
      digits -= scale;
      if (whole != UINT64_MAX) ++whole;
    }
    StageInteger(out, integer, whole, negative, 10);
    out.Put('.');
    if (scaledDigits > 0) {
      FormatSpec fractionDigits;
      fractionDigits.precision = scaledDigits;
      StageInteger(out, fractionDigits, digits, false, 10);
    }
    out.Run('0', places - scaledDigits);
  }
  const int64_t pad = static_cast<int64_t>(spec.width) - static_cast<int64_t>(out.Produced() - start);
  if (pad > 0) out.Run(' ', pad);
}

}  // namespace ssio
