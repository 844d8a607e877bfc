#include "text/FormatSink.h"

namespace ssio {
namespace {

// Narrow text never comes here: DeliverNarrow copies it at the cursor.
void WriteNarrow(FormatSink& sink, const char* text, uint32_t count) {
  CopyCharacters(sink.cursor, text, count);
  sink.cursor += count;
}

// Wide text in a narrow buffer keeps the low byte of each unit.
void WriteWide(FormatSink& sink, const wchar_t* text, uint32_t count) {
  char* out = sink.cursor;
  for (uint32_t i = 0; i < count; ++i) out[i] = static_cast<char>(text[i] & 0xFF);
  sink.cursor += count;
}

}  // namespace

FormatSink MakeFixedNarrowSink(char* dest, size_t size) {
  FormatSink sink{};
  sink.writeNarrow = WriteNarrow;
  sink.writeWide = WriteWide;
  sink.cursor = dest;
  // size 0 leaves no room even for the NUL: such a sink takes nothing and
  // FinishFixedNarrowSink stores nothing.
  const size_t room = size == 0 ? 0 : size - 1;
  sink.limit = room > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(room);
  return sink;
}

void FinishFixedNarrowSink(FormatSink& sink) {
  if (sink.cursor != nullptr) *sink.cursor = '\0';
}

}  // namespace ssio
