#include "text/AssertStop.h"
#include "text/FormatSink.h"

namespace ssio {
namespace {

constexpr uint32_t kBlock = 64;
constexpr char kSpaces[kBlock + 1] = "                                                                ";
constexpr char kZeros[kBlock + 1] = "0000000000000000000000000000000000000000000000000000000000000000";

}  // namespace

// Runs go out in blocks from constant text, clipped to the room first, so a
// huge width costs no more than the room left.
void DeliverRun(FormatSink& sink, char ch, int64_t count) {
  SSIO_ASSERT(count >= 0, "strfmt", __LINE__);
  const uint32_t room = RoomLeft(sink);
  uint32_t left = count < room ? static_cast<uint32_t>(count) : room;
  const char* block = ch == '0' ? kZeros : kSpaces;
  while (left > 0) {
    const uint32_t n = left < kBlock ? left : kBlock;
    DeliverNarrow(sink, block, n);
    left -= n;
  }
}

}  // namespace ssio
