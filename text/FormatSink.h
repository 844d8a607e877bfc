#pragma once
// The output record of one formatting call. The engine never touches the
// destination: it clips every delivery to the room left and calls one of the
// two write operations, so a sink never receives more than its limit.

#include <cstddef>
#include <cstdint>

#include "text/strfmt.h"

namespace ssio {

struct FormatSink {
  void (*writeNarrow)(FormatSink& sink, const char* text, uint32_t count);
  void (*writeWide)(FormatSink& sink, const wchar_t* text, uint32_t count);
  uint32_t written;
  uint32_t limit;
  char* cursor;            // fixed narrow buffer
  GrowableBuffer* buffer;  // growable wide buffer
  void* state;             // further kinds (the stack-first wide sink)
};

// A sink over dest[0..size-1]; limit size - 1 (the last byte is for the NUL).
FormatSink MakeFixedNarrowSink(char* dest, size_t size);
void FinishFixedNarrowSink(FormatSink& sink);

// A sink appending wchar_t units to buffer; limit 1048576.
FormatSink MakeGrowableWideSink(GrowableBuffer& buffer);
// Appends the terminating zero unit (not counted in written).
void FinishGrowableWideSink(FormatSink& sink);

// A wide sink that fills a caller's stack area first and moves to buffer
// only when the text outgrows it: a short text costs no heap block at all.
// Same limit and result as the growable wide sink.
struct StackFirstWide {
  wchar_t* units;
  uint32_t capacity;
  uint32_t used;
  bool spilled;  // the text is in the buffer from here on
};
FormatSink MakeStackFirstWideSink(StackFirstWide& area, GrowableBuffer& buffer);

inline uint32_t RoomLeft(const FormatSink& sink) { return sink.limit - sink.written; }

inline void DeliverNarrow(FormatSink& sink, const char* text, size_t count) {
  const uint32_t room = RoomLeft(sink);
  const uint32_t n = count < room ? static_cast<uint32_t>(count) : room;
  if (n == 0) return;
  sink.writeNarrow(sink, text, n);
  sink.written += n;
}

inline void DeliverWide(FormatSink& sink, const wchar_t* text, size_t count) {
  const uint32_t room = RoomLeft(sink);
  const uint32_t n = count < room ? static_cast<uint32_t>(count) : room;
  if (n == 0) return;
  sink.writeWide(sink, text, n);
  sink.written += n;
}

// Text of the format's own width.
inline void Deliver(FormatSink& sink, const char* text, size_t count) { DeliverNarrow(sink, text, count); }
inline void Deliver(FormatSink& sink, const wchar_t* text, size_t count) { DeliverWide(sink, text, count); }

// count copies of ch (a space or a zero), clipped like any delivery.
void DeliverRun(FormatSink& sink, char ch, int64_t count);

}  // namespace ssio
