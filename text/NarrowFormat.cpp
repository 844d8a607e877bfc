// The narrow entry points: a caller's fixed buffer, and appending to a
// growable byte buffer.
#include "text/FormatArgs.h"
#include "text/FormatDriver.h"
#include "text/strfmt.h"

namespace ssio {

size_t FormatToBufferV(char* dest, size_t size, const char* format, va_list args) {
  if (dest == nullptr || size == 0) return 0;
  FormatSink sink = MakeFixedNarrowSink(dest, size);
  if (format != nullptr) {
    VaFormatArgs source(args);
    RunFormat(sink, format, source);
  }
  FinishFixedNarrowSink(sink);
  return sink.written;
}

size_t FormatToBuffer(char* dest, size_t size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const size_t stored = FormatToBufferV(dest, size, format, args);
  va_end(args);
  return stored;
}

void AppendFormat(GrowableBuffer& buffer, const char* format, ...) {
  // One stack area and one Append: a call adds at most 32767 characters.
  char scratch[kAppendFormatLimit + 1];
  va_list args;
  va_start(args, format);
  const size_t stored = FormatToBufferV(scratch, sizeof scratch, format, args);
  va_end(args);
  buffer.Append(scratch, static_cast<uint32_t>(stored), 1);
}

}  // namespace ssio
