#pragma once
// The output record of one formatting call. The engine never touches the
// destination: it clips every delivery to the room left and calls one of the
// two write operations, so a sink never receives more than its limit.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "text/strfmt.h"

namespace ssio {

struct FormatSink {
  void (*writeNarrow)(FormatSink& sink, const char* text, uint32_t count);
  void (*writeWide)(FormatSink& sink, const wchar_t* text, uint32_t count);
  uint32_t written;
  uint32_t limit;
  char* cursor;            // fixed narrow buffer: narrow text is copied here in place
  GrowableBuffer* buffer;  // growable wide buffer
  void* state;             // further kinds (the stack-first wide sink)
  // Free units of the stack-first wide sink's stack area: a delivery that
  // fits is written in place, without a call. Null for the other kinds and
  // once the text has moved to the heap.
  wchar_t* wideCursor;
  wchar_t* wideEnd;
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
// Its write operations: reached only when a delivery does not fit the area.
void StackFirstWriteNarrow(FormatSink& sink, const char* text, uint32_t count);
void StackFirstWriteWide(FormatSink& sink, const wchar_t* text, uint32_t count);
// Inline: a short text's whole formatting costs less than two more calls.
inline FormatSink MakeStackFirstWideSink(StackFirstWide& area, GrowableBuffer& buffer) {
  FormatSink sink{};
  sink.writeNarrow = StackFirstWriteNarrow;
  sink.writeWide = StackFirstWriteWide;
  sink.buffer = &buffer;
  sink.state = &area;
  sink.limit = kWideFormatLimit;
  if (!area.spilled) {
    sink.wideCursor = area.units + area.used;
    sink.wideEnd = area.units + area.capacity;
  }
  return sink;
}
// Brings area.used up to date; call once the formatting is done.
inline void FinishStackFirstWideSink(FormatSink& sink) {
  StackFirstWide& area = *static_cast<StackFirstWide*>(sink.state);
  if (!area.spilled) area.used = static_cast<uint32_t>(sink.wideCursor - area.units);
}

inline uint32_t RoomLeft(const FormatSink& sink) { return sink.limit - sink.written; }

// Most deliveries are a few characters: a loop costs less than a runtime
// call for those.
template <typename CharT>
inline void CopyCharacters(CharT* out, const CharT* text, uint32_t count) {
  if (count <= 16) {
    for (uint32_t i = 0; i < count; ++i) out[i] = text[i];
  } else {
    std::memcpy(out, text, static_cast<size_t>(count) * sizeof(CharT));
  }
}

// Bytes widen by zero extension (Latin-1): ASCII keeps its value, and only
// ASCII (digits, units, markers, dump text) is expected here.
inline void WidenCharacters(wchar_t* out, const char* text, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) out[i] = static_cast<wchar_t>(static_cast<unsigned char>(text[i]));
}

inline bool FitsInPlace(const FormatSink& sink, uint32_t count) {
  return static_cast<size_t>(sink.wideEnd - sink.wideCursor) >= count;
}

inline void DeliverNarrow(FormatSink& sink, const char* text, size_t count) {
  const uint32_t room = RoomLeft(sink);
  const uint32_t n = count < room ? static_cast<uint32_t>(count) : room;
  if (n == 0) return;
  if (sink.cursor != nullptr) {
    // The fixed buffer has room for everything up to the limit.
    CopyCharacters(sink.cursor, text, n);
    sink.cursor += n;
  } else if (FitsInPlace(sink, n)) {
    WidenCharacters(sink.wideCursor, text, n);
    sink.wideCursor += n;
  } else {
    sink.writeNarrow(sink, text, n);
  }
  sink.written += n;
}

inline void DeliverWide(FormatSink& sink, const wchar_t* text, size_t count) {
  const uint32_t room = RoomLeft(sink);
  const uint32_t n = count < room ? static_cast<uint32_t>(count) : room;
  if (n == 0) return;
  if (FitsInPlace(sink, n)) {
    CopyCharacters(sink.wideCursor, text, n);
    sink.wideCursor += n;
  } else {
    sink.writeWide(sink, text, n);
  }
  sink.written += n;
}

// Text of the format's own width.
inline void Deliver(FormatSink& sink, const char* text, size_t count) { DeliverNarrow(sink, text, count); }
inline void Deliver(FormatSink& sink, const wchar_t* text, size_t count) { DeliverWide(sink, text, count); }

// The sink's in-place area for text of one width: its cursor, and how many
// characters may go there without a call (clipped to the room left).
inline char*& InPlaceCursor(FormatSink& sink, char) { return sink.cursor; }
inline wchar_t*& InPlaceCursor(FormatSink& sink, wchar_t) { return sink.wideCursor; }
inline uint32_t InPlaceRoom(const FormatSink& sink, char) { return sink.cursor != nullptr ? RoomLeft(sink) : 0; }
inline uint32_t InPlaceRoom(const FormatSink& sink, wchar_t) {
  const size_t free = static_cast<size_t>(sink.wideEnd - sink.wideCursor);
  const uint32_t room = RoomLeft(sink);
  return free < room ? static_cast<uint32_t>(free) : room;
}

// count copies of ch (a space or a zero), clipped like any delivery.
void DeliverRun(FormatSink& sink, char ch, int64_t count);

}  // namespace ssio
