#include "text/FormatSink.h"

namespace ssio {
namespace {

constexpr uint32_t kUnit = sizeof(wchar_t);

void WriteNarrow(FormatSink& sink, const char* text, uint32_t count) {
  wchar_t* out = static_cast<wchar_t*>(sink.buffer->Reserve(count, kUnit));
  if (out == nullptr) return;  // heap exhausted: the text is dropped
  WidenCharacters(out, text, count);
}

void WriteWide(FormatSink& sink, const wchar_t* text, uint32_t count) { sink.buffer->Append(text, count, kUnit); }

}  // namespace

FormatSink MakeGrowableWideSink(GrowableBuffer& buffer) {
  FormatSink sink{};
  sink.writeNarrow = WriteNarrow;
  sink.writeWide = WriteWide;
  sink.buffer = &buffer;
  sink.limit = kWideFormatLimit;
  return sink;
}

void FinishGrowableWideSink(FormatSink& sink) {
  GrowableBuffer& buffer = *sink.buffer;
  const wchar_t zero = 0;
  const uint32_t before = buffer.length;
  buffer.Append(&zero, 1, kUnit);
  if (buffer.length != before || buffer.data == nullptr) return;
  // No room for the terminator: give up the last unit rather than leave the
  // text unterminated.
  if (buffer.length > 0) static_cast<wchar_t*>(buffer.data)[buffer.length - 1] = 0;
}

}  // namespace ssio
