#include "text/FormatSink.h"

namespace ssio {
namespace {

constexpr uint32_t kUnit = sizeof(wchar_t);

StackFirstWide& Area(FormatSink& sink) { return *static_cast<StackFirstWide*>(sink.state); }

// Reached only when a delivery does not fit the stack area's free units:
// what the area holds moves to the buffer, and from then on every delivery
// goes to the buffer, which grows by its own rule.
wchar_t* Spill(FormatSink& sink, uint32_t count) {
  StackFirstWide& area = Area(sink);
  if (!area.spilled) {
    area.used = static_cast<uint32_t>(sink.wideCursor - area.units);
    sink.buffer->Append(area.units, area.used, kUnit);
    area.spilled = true;
    sink.wideCursor = nullptr;
    sink.wideEnd = nullptr;
  }
  return static_cast<wchar_t*>(sink.buffer->Reserve(count, kUnit));
}

}  // namespace

void StackFirstWriteNarrow(FormatSink& sink, const char* text, uint32_t count) {
  wchar_t* out = Spill(sink, count);
  if (out == nullptr) return;  // heap exhausted: the text is dropped
  WidenCharacters(out, text, count);
}

void StackFirstWriteWide(FormatSink& sink, const wchar_t* text, uint32_t count) {
  wchar_t* out = Spill(sink, count);
  if (out == nullptr) return;
  CopyCharacters(out, text, count);
}

}  // namespace ssio
