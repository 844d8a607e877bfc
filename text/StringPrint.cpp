#include <cstdint>
#include <cstring>
#include <cwchar>

#include "text/FormatEngine.h"

namespace ssio {
namespace {

template <typename CharT>
void PrintCountedText(FormatSink& sink, const FormatSpec& spec, const CharT* text, uint32_t count) {
  const uint32_t room = RoomLeft(sink);
  if (count > room) count = room;
  // A full sink gets nothing at all, not even padding, and so does an empty
  // text: "%5s" of "" prints nothing.
  if (count == 0) return;
  const int64_t pad = static_cast<int64_t>(spec.width) - count;
  const bool left = spec.Has(kFlagLeft);
  if (pad > 0 && !left) DeliverRun(sink, ' ', pad);
  Deliver(sink, text, count);
  if (pad > 0 && left) DeliverRun(sink, ' ', pad);
}

// The runtime's bounded length scans a word or a vector at a time where the
// platform allows; our own loop could not read past the terminator safely.
size_t BoundedLength(const char* text, size_t most) { return strnlen(text, most); }
size_t BoundedLength(const wchar_t* text, size_t most) { return wcsnlen(text, most); }

// Never reads past the terminator, the precision or the room left, so an
// unterminated text with a precision, or a huge text, costs only the room.
template <typename CharT>
void PrintTerminatedText(FormatSink& sink, const FormatSpec& spec, const CharT* text) {
  uint32_t most = RoomLeft(sink);
  if (spec.precision >= 0 && static_cast<uint32_t>(spec.precision) < most) most = static_cast<uint32_t>(spec.precision);
  const uint32_t count = static_cast<uint32_t>(BoundedLength(text, most));
  PrintCountedText(sink, spec, text, count);
}

// Pointers this low are never valid text on Windows: the first 64 KiB of the
// address space are never mapped, so such a value is an integer passed by
// mistake, not a string.
constexpr uintptr_t kLowestTextAddress = 0x10000;

}  // namespace

void PrintText(FormatSink& sink, const FormatSpec& spec, const char* text) {
  if (text == nullptr) {
    text = "<NULL>";
  } else if (reinterpret_cast<uintptr_t>(text) < kLowestTextAddress) {
    text = "<ERROR>";
  }
  PrintTerminatedText(sink, spec, text);
}

void PrintText(FormatSink& sink, const FormatSpec& spec, const wchar_t* text) {
  if (text == nullptr) {
    text = L"<NULL>";
  } else if (reinterpret_cast<uintptr_t>(text) < kLowestTextAddress) {
    text = L"<ERROR>";
  }
  PrintTerminatedText(sink, spec, text);
}

void PrintCounted(FormatSink& sink, const FormatSpec& spec, const char* text, uint32_t count) {
  PrintCountedText(sink, spec, text, count);
}

void PrintCounted(FormatSink& sink, const FormatSpec& spec, const wchar_t* text, uint32_t count) {
  PrintCountedText(sink, spec, text, count);
}

void PrintPlainNarrowText(FormatSink& sink, const char* text) { PrintText(sink, FormatSpec{}, text); }

}  // namespace ssio
