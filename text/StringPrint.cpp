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

#if defined(_WIN32) || defined(SSIO_COPY_WHILE_SCANNING)
// Under Windows the runtime's wcsnlen and memcpy are calls into another
// module, and under Wine plain loops behind them: for the few dozen units of
// a path or a class id, one loop that copies as it looks for the terminator
// costs about half of the two calls. Natively the runtime's vector scans win
// (the fuzz build takes this path all the same, to test it).
constexpr bool kCopyWhileScanning = true;
#else
constexpr bool kCopyWhileScanning = false;
#endif

// Copies text into out until its terminator or most characters, whichever
// comes first, and returns the count copied. Reads nothing past the
// terminator: wide text is read two units at a time only from 4-byte
// aligned addresses, which never cross into another page.
template <typename OutT>
uint32_t CopyUntilTerminator(OutT* out, const char* text, uint32_t most) {
  uint32_t i = 0;
  while (i != most && text[i] != 0) {
    out[i] = static_cast<OutT>(static_cast<unsigned char>(text[i]));
    ++i;
  }
  return i;
}

uint32_t CopyUntilTerminator(wchar_t* out, const wchar_t* text, uint32_t most) {
  uint32_t i = 0;
  if ((reinterpret_cast<uintptr_t>(text) & 2) != 0 && i != most) {
    if (text[0] == 0) return 0;
    out[0] = text[0];
    i = 1;
  }
  if (sizeof(wchar_t) == 2 && (reinterpret_cast<uintptr_t>(text + i) & 3) == 0) {
    // Two units a word: a word holds a zero unit exactly when this is set.
    // Two words a step: the second is read only when the first holds no
    // zero unit, so it still lies before the terminator's page ends.
    while (most - i >= 4) {
      uint32_t first;
      uint32_t second;
      std::memcpy(&first, text + i, 4);
      if (((first - 0x00010001u) & ~first & 0x80008000u) != 0) break;
      std::memcpy(&second, text + i + 2, 4);
      std::memcpy(out + i, &first, 4);
      if (((second - 0x00010001u) & ~second & 0x80008000u) != 0) {
        i += 2;
        break;
      }
      std::memcpy(out + i + 2, &second, 4);
      i += 4;
    }
    if (most - i >= 2) {
      uint32_t pair;
      std::memcpy(&pair, text + i, 4);
      if (((pair - 0x00010001u) & ~pair & 0x80008000u) == 0) {
        std::memcpy(out + i, &pair, 4);
        i += 2;
      }
    }
  }
  while (i != most && text[i] != 0) {
    out[i] = text[i];
    ++i;
  }
  return i;
}

// Copies the start of text straight into the sink's in-place area while it
// scans; returns how many characters went there (0 when the sink has no
// in-place area for this width). The caller handles what is left.
uint32_t CopyInPlace(FormatSink& sink, const char* text, uint32_t most) {
  if (sink.cursor != nullptr) {
    const uint32_t n = CopyUntilTerminator(sink.cursor, text, most);
    sink.cursor += n;
    sink.written += n;
    return n;
  }
  const uint32_t room = InPlaceRoom(sink, wchar_t{});
  if (room == 0) return 0;
  const uint32_t n = CopyUntilTerminator(sink.wideCursor, text, most < room ? most : room);
  sink.wideCursor += n;
  sink.written += n;
  return n;
}

uint32_t CopyInPlace(FormatSink& sink, const wchar_t* text, uint32_t most) {
  const uint32_t room = InPlaceRoom(sink, wchar_t{});
  if (room == 0) return 0;
  const uint32_t n = CopyUntilTerminator(sink.wideCursor, text, most < room ? most : room);
  sink.wideCursor += n;
  sink.written += n;
  return n;
}

// Never reads past the terminator, the precision or the room left, so an
// unterminated text with a precision, or a huge text, costs only the room.
template <typename CharT>
void PrintTerminatedText(FormatSink& sink, const FormatSpec& spec, const CharT* text) {
  uint32_t most = RoomLeft(sink);
  if (spec.precision >= 0 && static_cast<uint32_t>(spec.precision) < most) most = static_cast<uint32_t>(spec.precision);
  if (kCopyWhileScanning && spec.width <= 1) {
    // No padding is possible: the text may go out before its length is known.
    const uint32_t copied = CopyInPlace(sink, text, most);
    if (copied == most || text[copied] == 0) return;
    text += copied;
    most -= copied;
  }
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
