#include "text/FormatEngine.h"
#include "text/StagedOutput.h"

namespace ssio {
namespace {

constexpr uint32_t kDigestBytes = 20;
constexpr size_t kMostVectorBytes = 1024;

void StageHexByte(StagedOutput& out, uint8_t byte, const char* digits) {
  const char pair[2] = {digits[byte >> 4], digits[byte & 0xF]};
  out.Put(pair, 2);
}

}  // namespace

// Five big-endian 32-bit groups of eight digits are the bytes in order, two
// digits each: a SHA-1 digest in its usual form. Width and precision ignored.
void PrintDigest(FormatSink& sink, const uint8_t* digest, bool upper) {
  if (digest == nullptr) return;
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  StagedOutput out(sink);
  for (uint32_t i = 0; i < kDigestBytes; ++i) StageHexByte(out, digest[i], digits);
}

void PrintByteVector(FormatSink& sink, const ByteRange* range) {
  if (range == nullptr || range->begin == nullptr || range->end <= range->begin) return;
  size_t size = static_cast<size_t>(range->end - range->begin);
  if (size > kMostVectorBytes) size = kMostVectorBytes;
  StagedOutput out(sink);
  for (size_t i = 0; i < size && out.Produced() < sink.limit; ++i) StageHexByte(out, range->begin[i], "0123456789ABCDEF");
}

}  // namespace ssio
