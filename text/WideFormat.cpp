// The wide entry points. The text starts in a stack area that holds the
// usual registry path or log line, and moves to a growable buffer only when
// it outgrows it; a short text therefore costs one heap block, the result,
// and a text built in a WideTextBuilder none.
#include <cstdlib>
#include <cstring>

#include "text/FormatArgs.h"
#include "text/FormatDriver.h"
#include "text/FormatSink.h"
#include "text/strfmt.h"

namespace ssio {

void WideTextBuilder::AppendFormatV(const wchar_t* format, va_list args) {
  if (format == nullptr) return;
  StackFirstWide area{m_units, kAreaUnits, m_used, m_spilled};
  FormatSink sink = MakeStackFirstWideSink(area, m_heap);
  sink.written = Length() < sink.limit ? Length() : sink.limit;
  VaFormatArgs source(args);
  RunFormat(sink, format, source);
  FinishStackFirstWideSink(sink);
  m_used = area.used;
  m_spilled = area.spilled;
}

void WideTextBuilder::AppendFormat(const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  AppendFormatV(format, args);
  va_end(args);
}

void WideTextBuilder::AppendText(const wchar_t* text, uint32_t count) {
  if (!m_spilled && count <= kAreaUnits - m_used) {
    CopyCharacters(m_units + m_used, text, count);
    m_used += count;
    return;
  }
  if (!m_spilled) {
    // To the heap, with room for both parts in one block.
    m_spilled = true;
    wchar_t* room = static_cast<wchar_t*>(m_heap.Reserve(m_used + count, sizeof(wchar_t)));
    if (room == nullptr) return;  // Failed()
    std::memcpy(room, m_units, m_used * sizeof(wchar_t));
    std::memcpy(room + m_used, text, count * sizeof(wchar_t));
    return;
  }
  if (!Failed()) m_heap.Append(text, count, sizeof(wchar_t));
}

const wchar_t* WideTextBuilder::Data() const {
  return m_spilled ? static_cast<const wchar_t*>(m_heap.data) : m_units;
}

uint32_t WideTextBuilder::Length() const { return m_spilled ? m_heap.length : m_used; }

wchar_t* FormatWideAllocV(const wchar_t* format, va_list args) {
  WideTextBuilder text;
  text.AppendFormatV(format, args);
  if (!text.m_spilled) {
    const size_t bytes = (static_cast<size_t>(text.m_used) + 1) * sizeof(wchar_t);
    wchar_t* block = static_cast<wchar_t*>(std::malloc(bytes));
    if (block == nullptr) return nullptr;
    std::memcpy(block, text.m_units, bytes - sizeof(wchar_t));
    block[text.m_used] = 0;
    return block;
  }
  FormatSink sink = MakeGrowableWideSink(text.m_heap);
  FinishGrowableWideSink(sink);
  return static_cast<wchar_t*>(text.m_heap.Detach());
}

std::wstring FormatWideV(const wchar_t* format, va_list args) {
  WideTextBuilder text;
  text.AppendFormatV(format, args);
  if (text.Failed()) return std::wstring();
  return std::wstring(text.Data(), text.Length());
}

std::wstring FormatWide(const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  std::wstring text = FormatWideV(format, args);
  va_end(args);
  return text;
}

}  // namespace ssio
