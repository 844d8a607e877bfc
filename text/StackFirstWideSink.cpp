#include <cstring>

#include "text/FormatSink.h"

namespace ssio {
namespace {

constexpr uint32_t kUnit = sizeof(wchar_t);

StackFirstWide& Area(FormatSink& sink) { return *static_cast<StackFirstWide*>(sink.state); }

// Moves what the stack area holds into the buffer; from then on every
// delivery goes to the buffer, which grows by its own rule.
wchar_t* Place(FormatSink& sink, uint32_t count) {
  StackFirstWide& area = Area(sink);
  if (!area.spilled) {
    if (count <= area.capacity - area.used) {
      wchar_t* out = area.units + area.used;
      area.used += count;
      return out;
    }
    sink.buffer->Append(area.units, area.used, kUnit);
    area.spilled = true;
  }
  return static_cast<wchar_t*>(sink.buffer->Reserve(count, kUnit));
}

// Bytes widen by zero extension (Latin-1), as in the growable wide sink.
void WriteNarrow(FormatSink& sink, const char* text, uint32_t count) {
  wchar_t* out = Place(sink, count);
  if (out == nullptr) return;  // heap exhausted: the text is dropped
  for (uint32_t i = 0; i < count; ++i) out[i] = static_cast<wchar_t>(static_cast<unsigned char>(text[i]));
}

void WriteWide(FormatSink& sink, const wchar_t* text, uint32_t count) {
  wchar_t* out = Place(sink, count);
  if (out == nullptr) return;
  // Literal runs and short texts: a loop costs less than a runtime call.
  if (count <= 64) {
    for (uint32_t i = 0; i < count; ++i) out[i] = text[i];
  } else {
    std::memcpy(out, text, static_cast<size_t>(count) * kUnit);
  }
}

}  // namespace

FormatSink MakeStackFirstWideSink(StackFirstWide& area, GrowableBuffer& buffer) {
  FormatSink sink{};
  sink.writeNarrow = WriteNarrow;
  sink.writeWide = WriteWide;
  sink.buffer = &buffer;
  sink.state = &area;
  sink.limit = kWideFormatLimit;
  return sink;
}

}  // namespace ssio
