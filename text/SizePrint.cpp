/*
 * Turns a byte count into text such as "1.5 kB". Classify picks the unit and scales the count to
 * hundredths of it, PrintSize drops the digits it won't show, and StageInteger sets the decimal
 * point, so no floating point is involved. Number, unit and padding share one StagedOutput, which
 * delivers what it still holds when it goes out of scope.
 */
#include "text/FormatEngine.h"
#include "text/StagedOutput.h"

namespace ssio {
namespace {

struct SizeAmount {
  const char* unit;
  uint64_t amount;  // hundredths of the unit; the value itself for "B"
  bool plainBytes;
};

// Counts from 2^63 / 100 up would overflow h = value * 100; they are all
// exabytes, and the hundredths are computed exactly in two 30-bit steps.
uint64_t ExabyteHundredths(uint64_t value) {
  const uint64_t whole = value >> 60;
  const uint64_t rest = value & ((uint64_t{1} << 60) - 1);
  // Splitting rest keeps each product within 64 bits. For 2^60 + 2^59, high is 100 * 2^29 and low
  // 0, giving 100 + 50 = 150, or 1.50 EB.
  const uint64_t high = (rest >> 30) * 100;
  const uint64_t low = ((rest & ((uint64_t{1} << 30) - 1)) * 100) >> 30;
  return whole * 100 + ((high + low) >> 30);
}

SizeAmount Classify(uint64_t value, bool noByteUnit) {
  if (value > static_cast<uint64_t>(INT64_MAX) / 100) return {"EB", ExabyteHundredths(value), false};
  const int64_t h = static_cast<int64_t>(value) * 100;
  if (!noByteUnit && h < 102400) return {"B", value, true};
  // With noByteUnit small counts land here too: 500 gives 50000 >> 10 = 48, shown as 0.4 kB.
  if (h < 104857600) return {"kB", static_cast<uint64_t>(h >> 10), false};
  if (h < (int64_t{25} << 32)) return {"MB", static_cast<uint64_t>(h >> 20), false};
  if (h < (int64_t{25600} << 32)) return {"GB", static_cast<uint64_t>(h >> 30), false};
  if (h < (int64_t{26214400} << 32)) return {"TB", static_cast<uint64_t>(h >> 40), false};
  if (h < (int64_t{1} << 62)) return {"PB", static_cast<uint64_t>(h >> 50), false};
  return {"EB", static_cast<uint64_t>(h >> 60), false};
}

}  // namespace

// 1024-based units, truncated, never rounded; left-justified to the width.
void PrintSize(FormatSink& sink, const FormatSpec& spec, uint64_t byteCount) {
  const SizeAmount size = Classify(byteCount, spec.Has(kFlagNoByteUnit));
  FormatSpec number;
  // Width, zero and left flags stay behind because padding follows the unit, and # because
  // StageInteger would print "0x".
  number.flags = kFlagSigned | (spec.flags & (kFlagPlus | kFlagSpace));
  uint64_t shown = size.amount;
  FormatSpec decimals = number;
  decimals.flags |= kFlagFixed;
  // # keeps about three digits: 150 prints 1.50, 1500 prints 15.0 and 15000 prints 150.
  if (spec.Has(kFlagHash) && size.amount != 0 && !size.plainBytes) {
    if (size.amount >= 10000) {
      shown = size.amount / 100;
    } else if (size.amount >= 1000) {
      shown = size.amount / 10;
      number = decimals;
      number.precision = 1;
    } else {
      number = decimals;
      number.precision = 2;
    }
  } else if (!size.plainBytes) {
    shown = size.amount / 10;
    number = decimals;
    number.precision = 1;
  }
  StagedOutput out(sink);
  const uint64_t start = out.Produced();
  StageInteger(out, number, shown, false, 10);
  out.Put(' ');
  out.Put(size.unit, size.unit[1] == 0 ? 1 : 2);
  // Produced also counts what the sink held earlier, hence the difference from start. An absent
  // width of -1 gives a negative pad.
  const int64_t pad = static_cast<int64_t>(spec.width) - static_cast<int64_t>(out.Produced() - start);
  if (pad > 0) out.Run(' ', pad);
}

}  // namespace ssio
