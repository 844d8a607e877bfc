#include <cstring>

#include "text/FormatEngine.h"
#include "text/StagedOutput.h"

namespace ssio {
namespace {

// "00" to "99": decimal digits go out two at a time.
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

inline char* PutPair(char* p, uint32_t pair) {
  p -= 2;
  p[0] = kDigitPairs[2 * pair];
  p[1] = kDigitPairs[2 * pair + 1];
  return p;
}

// Digits end at `end`, least significant first; returns the first. Shifts
// for the power-of-two bases, and 32-bit division for decimal wherever the
// value allows: 64-bit division is a library call on 32-bit x86.
char* WriteDigits(char* end, uint64_t value, unsigned base, bool upper) {
  const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  const unsigned shift = base == 16 ? 4 : base == 8 ? 3 : base == 2 ? 1 : 0;
  char* p = end;
  if (shift != 0) {
    const unsigned mask = base - 1;
    do {
      *--p = set[value & mask];
      value >>= shift;
    } while (value != 0);
    return p;
  }
  while (value > UINT32_MAX) {
    // Nine digits at a time from the low end.
    uint32_t chunk = static_cast<uint32_t>(value % 1000000000u);
    value /= 1000000000u;
    for (int i = 0; i < 4; ++i) {
      p = PutPair(p, chunk % 100);
      chunk /= 100;
    }
    *--p = static_cast<char>('0' + chunk);
  }
  uint32_t low = static_cast<uint32_t>(value);
  while (low >= 100) {
    p = PutPair(p, low % 100);
    low /= 100;
  }
  if (low >= 10) return PutPair(p, low);
  *--p = static_cast<char>('0' + low);
  return p;
}

}  // namespace

void StageInteger(StagedOutput& out, const FormatSpec& spec, uint64_t magnitude, bool negative, unsigned base) {
  char sign = 0;
  if (negative) {
    sign = '-';
  } else if (spec.Has(kFlagSigned)) {
    // The space flag takes the sign position with a space, as printf does.
    if (spec.Has(kFlagPlus)) {
      sign = '+';
    } else if (spec.Has(kFlagSpace)) {
      sign = ' ';
    }
  }
  const bool prefix = spec.Has(kFlagHash);  // "0x" in every base, octal too

  char scratch[100];
  char* const end = scratch + sizeof scratch;
  char* const digits = WriteDigits(end, magnitude, base, spec.Has(kFlagUpper));
  const int64_t count = end - digits;

  // The digit text is head, a run of zeros, then tail. Zeros stay a run so
  // that a large precision never needs a large scratch area.
  const char* head = "";
  int64_t headLength = 0;
  int64_t zeros = 0;
  const char* tail = digits;
  int64_t tailLength = count;
  char fixedHead[sizeof scratch + 1];
  if (!spec.Has(kFlagFixed)) {
    if (spec.precision > count) zeros = spec.precision - count;
  } else {
    // A fixed point without a precision puts the point after the last digit.
    const int64_t places = spec.precision < 0 ? 0 : spec.precision;
    if (count > places) {
      headLength = count - places;
      std::memcpy(fixedHead, digits, static_cast<size_t>(headLength));
      fixedHead[headLength++] = '.';
      head = fixedHead;
      tail = digits + (count - places);
      tailLength = places;
    } else {
      head = "0.";
      headLength = 2;
      zeros = places - count;
    }
  }

  const int64_t textLength = (sign != 0 ? 1 : 0) + (prefix ? 2 : 0) + headLength + zeros + tailLength;
  const int64_t pad = static_cast<int64_t>(spec.width) - textLength;
  const bool zeroPad = spec.Has(kFlagZero);  // wins over -
  const bool rightPad = spec.Has(kFlagLeft) && !zeroPad;
  if (pad > 0 && !zeroPad && !rightPad) out.Run(' ', pad);
  if (sign != 0) out.Put(sign);
  if (prefix) out.Put("0x", 2);
  if (pad > 0 && zeroPad) out.Run('0', pad);
  out.Put(head, static_cast<size_t>(headLength));
  out.Run('0', zeros);
  out.Put(tail, static_cast<size_t>(tailLength));
  if (pad > 0 && rightPad) out.Run(' ', pad);
}

void PrintInteger(FormatSink& sink, const FormatSpec& spec, uint64_t magnitude, bool negative, unsigned base) {
  // The common "%d", "%X", "%Ld": no padding, prefix or point, one delivery.
  if (spec.width < 0 && spec.precision < 0 && (spec.flags & (kFlagHash | kFlagFixed | kFlagPlus | kFlagSpace)) == 0) {
    char scratch[100];
    char* const end = scratch + sizeof scratch;
    char* digits = WriteDigits(end, magnitude, base, spec.Has(kFlagUpper));
    if (negative) *--digits = '-';
    DeliverNarrow(sink, digits, static_cast<size_t>(end - digits));
    return;
  }
  StagedOutput out(sink);
  StageInteger(out, spec, magnitude, negative, base);
}

}  // namespace ssio
