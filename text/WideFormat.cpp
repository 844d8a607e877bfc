// The wide entry points. The text starts in a stack area that holds the
// usual registry path or log line, and moves to a growable buffer only when
// it outgrows it; a short text therefore costs one heap block, the result.
#include <cstdlib>
#include <cstring>

#include "text/FormatArgs.h"
#include "text/FormatDriver.h"
#include "text/strfmt.h"

namespace ssio {
namespace {

constexpr uint32_t kStackUnits = 256;

struct WideText {
  wchar_t units[kStackUnits];
  StackFirstWide area{units, kStackUnits, 0, false};
  GrowableBuffer buffer;  // holds the text once area.spilled
};

void FormatWideInto(WideText& text, const wchar_t* format, va_list args) {
  FormatSink sink = MakeStackFirstWideSink(text.area, text.buffer);
  if (format != nullptr) {
    VaFormatArgs source(args);
    RunFormat(sink, format, source);
  }
  FinishStackFirstWideSink(sink);
}

}  // namespace

wchar_t* FormatWideAllocV(const wchar_t* format, va_list args) {
  WideText text;
  FormatWideInto(text, format, args);
  if (!text.area.spilled) {
    const size_t bytes = (static_cast<size_t>(text.area.used) + 1) * sizeof(wchar_t);
    wchar_t* block = static_cast<wchar_t*>(std::malloc(bytes));
    if (block == nullptr) return nullptr;
    std::memcpy(block, text.units, bytes - sizeof(wchar_t));
    block[text.area.used] = 0;
    return block;
  }
  FormatSink sink = MakeGrowableWideSink(text.buffer);
  FinishGrowableWideSink(sink);
  return static_cast<wchar_t*>(text.buffer.Detach());
}

std::wstring FormatWideV(const wchar_t* format, va_list args) {
  WideText text;
  FormatWideInto(text, format, args);
  if (!text.area.spilled) return std::wstring(text.units, text.area.used);
  if (text.buffer.data == nullptr) return std::wstring();
  return std::wstring(static_cast<const wchar_t*>(text.buffer.data), text.buffer.length);
}

std::wstring FormatWide(const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  std::wstring text = FormatWideV(format, args);
  va_end(args);
  return text;
}

}  // namespace ssio
