#pragma once
// Collects the short pieces of one conversion (sign, prefix, digits, units,
// padding) on the stack and hands them to the sink in one delivery, so a
// number costs one write operation rather than one per piece.

#include <cstdint>
#include <cstring>

#include "text/AssertStop.h"
#include "text/FormatSink.h"
#include "text/ParsedConversion.h"

namespace ssio {

class StagedOutput {
 public:
  explicit StagedOutput(FormatSink& sink) : sink_(sink) {}
  ~StagedOutput() { Flush(); }
  StagedOutput(const StagedOutput&) = delete;
  StagedOutput& operator=(const StagedOutput&) = delete;

  void Put(char c) {
    if (used_ == kSize) Flush();
    buffer_[used_++] = c;
  }

  void Put(const char* text, size_t count) {
    if (count > kSize - used_) {
      Flush();
      if (count > kSize) {
        DeliverNarrow(sink_, text, count);
        return;
      }
    }
    // Pieces are short: a loop costs less than a runtime call.
    for (size_t i = 0; i < count; ++i) buffer_[used_ + i] = text[i];
    used_ += count;
  }

  // count copies of ch, clipped first to the room the sink has left, so a
  // huge width or precision costs no more than that room.
  void Run(char ch, int64_t count) {
    SSIO_ASSERT(count >= 0, "strfmt", __LINE__);
    const uint32_t room = RoomLeft(sink_);
    const uint64_t available = room > used_ ? room - used_ : 0;
    uint64_t left = static_cast<uint64_t>(count) < available ? static_cast<uint64_t>(count) : available;
    while (left > 0) {
      if (used_ == kSize) Flush();
      size_t n = kSize - used_;
      if (n > left) n = static_cast<size_t>(left);
      for (size_t i = 0; i < n; ++i) buffer_[used_ + i] = ch;
      used_ += n;
      left -= n;
    }
  }

  // Characters offered so far that the sink can still take: what a
  // right-justifying caller counts against its width.
  uint64_t Produced() const { return static_cast<uint64_t>(sink_.written) + used_; }

  void Flush() {
    DeliverNarrow(sink_, buffer_, used_);
    used_ = 0;
  }

 private:
  static constexpr size_t kSize = 256;
  FormatSink& sink_;
  size_t used_ = 0;
  char buffer_[kSize];
};

// Integer printing into staged output (the number parts of the other
// conversions share one delivery with their surroundings).
void StageInteger(StagedOutput& out, const FormatSpec& spec, uint64_t magnitude, bool negative, unsigned base);

}  // namespace ssio
