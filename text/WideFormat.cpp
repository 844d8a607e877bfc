// The wide entry points, over the growable wide sink.
#include "text/FormatArgs.h"
#include "text/FormatDriver.h"
#include "text/strfmt.h"

namespace ssio {
namespace {

void FormatWideInto(GrowableBuffer& buffer, const wchar_t* format, va_list args) {
  FormatSink sink = MakeGrowableWideSink(buffer);
  if (format != nullptr) {
    VaFormatArgs source(args);
    RunFormat(sink, format, source);
  }
  FinishGrowableWideSink(sink);
}

}  // namespace

wchar_t* FormatWideAllocV(const wchar_t* format, va_list args) {
  GrowableBuffer buffer;
  FormatWideInto(buffer, format, args);
  return static_cast<wchar_t*>(buffer.Detach());
}

std::wstring FormatWideV(const wchar_t* format, va_list args) {
  GrowableBuffer buffer;
  FormatWideInto(buffer, format, args);
  if (buffer.length == 0) return std::wstring();
  // The last unit is the terminator; the text may hold zero units of its own.
  return std::wstring(static_cast<const wchar_t*>(buffer.data), buffer.length - 1);
}

std::wstring FormatWide(const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  std::wstring text = FormatWideV(format, args);
  va_end(args);
  return text;
}

}  // namespace ssio
