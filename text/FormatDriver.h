#pragma once
// The driver loops: literal runs in bulk, then one conversion at a time,
// until the format ends or the sink is full. One template serves narrow and
// wide formats; they differ only in the format's character width and in how
// %s, %S and %c read their arguments.

#include <climits>
#include <cstdint>
#include <type_traits>

#include "text/FormatEngine.h"

namespace ssio {
namespace format_detail {

template <typename CharT>
inline uint32_t Code(CharT c) {
  return static_cast<uint32_t>(static_cast<std::make_unsigned_t<CharT>>(c));
}

// Decimal digits, saturating: widths and precisions beyond the largest sink
// limit all behave alike, and no sum of them can overflow 64 bits.
template <typename CharT>
const CharT* ParseCount(const CharT* p, int32_t& value) {
  int64_t n = 0;
  while (Code(*p) >= '0' && Code(*p) <= '9') {
    n = n * 10 + (Code(*p) - '0');
    if (n > INT32_MAX) n = INT32_MAX;
    ++p;
  }
  value = static_cast<int32_t>(n);
  return p;
}

template <typename CharT, typename Args>
const CharT* ParseSpec(const CharT* p, FormatSpec& spec, Args& args) {
  for (;; ++p) {
    switch (Code(*p)) {
      case '-': spec.flags |= kFlagLeft; continue;
      case '+': spec.flags |= kFlagPlus; continue;
      case ' ': spec.flags |= kFlagSpace; continue;
      case '#': spec.flags |= kFlagHash; continue;
      case '0': spec.flags |= kFlagZero; continue;
      case ':': spec.flags |= kFlagFixed; continue;
      default: break;
    }
    break;
  }
  if (Code(*p) == '*') {
    const int w = args.Int();
    if (w < 0) {
      spec.flags |= kFlagLeft;
      spec.width = w == INT_MIN ? INT32_MAX : -w;
    } else {
      spec.width = w;
    }
    ++p;
  } else if (Code(*p) >= '1' && Code(*p) <= '9') {
    p = ParseCount(p, spec.width);
  }
  if (Code(*p) == '.') {
    ++p;
    if (Code(*p) == '*') {
      const int v = args.Int();
      spec.precision = v < 1 ? 0 : v;
      ++p;
    } else if (Code(*p) >= '0' && Code(*p) <= '9') {
      p = ParseCount(p, spec.precision);
    }
  }
  if (Code(*p) == 'l' || Code(*p) == 'L') {
    spec.length = static_cast<char>(Code(*p));
    ++p;
  }
  return p;
}

template <typename Args>
void PrintOwnText(FormatSink& sink, const FormatSpec& spec, const char*, Args& args) {
  PrintText(sink, spec, args.NarrowText());
}
template <typename Args>
void PrintOwnText(FormatSink& sink, const FormatSpec& spec, const wchar_t*, Args& args) {
  PrintText(sink, spec, args.WideText());
}
template <typename Args>
void PrintOtherText(FormatSink& sink, const FormatSpec& spec, const char*, Args& args) {
  PrintText(sink, spec, args.WideText());
}
template <typename Args>
void PrintOtherText(FormatSink& sink, const FormatSpec& spec, const wchar_t*, Args& args) {
  PrintText(sink, spec, args.NarrowText());
}
// %c: the low byte in narrow formats, the low 16 bits in wide formats.
inline void PrintCharacter(FormatSink& sink, const FormatSpec& spec, const char*, int value) {
  const char c = static_cast<char>(value & 0xFF);
  PrintCounted(sink, spec, &c, 1);
}
inline void PrintCharacter(FormatSink& sink, const FormatSpec& spec, const wchar_t*, int value) {
  const wchar_t c = static_cast<wchar_t>(value & 0xFFFF);
  PrintCounted(sink, spec, &c, 1);
}

template <typename Args>
void PrintUnsigned(FormatSink& sink, const FormatSpec& spec, Args& args, unsigned base) {
  const uint64_t value = spec.length == 'L' ? args.UInt64() : args.UInt();
  PrintInteger(sink, spec, value, false, base);
}

// One conversion. An unrecognised character prints nothing and takes no
// argument. 'D' goes to the printer that the bencode library registers.
// The parsed conversion is the caller's, fresh for each one, and taken by
// reference: a copy in registers would reload what ParseSpec has just
// stored piece by piece, and stall on it.
template <typename CharT, typename Args>
void PrintConversion(FormatSink& sink, FormatSpec& spec, uint32_t conversion, Args& args) {
  const CharT* own = nullptr;  // selects the overloads of the format's width
  switch (conversion) {
    case '%':
      DeliverNarrow(sink, "%", 1);
      break;
    case 'd':
    case 'i':
      PrintSigned(sink, spec, spec.length == 'L' ? static_cast<int64_t>(args.UInt64()) : args.Int());
      break;
    case 'u': PrintUnsigned(sink, spec, args, 10); break;
    case 'x': PrintUnsigned(sink, spec, args, 16); break;
    case 'X':
      spec.flags |= kFlagUpper;
      PrintUnsigned(sink, spec, args, 16);
      break;
    case 'o': PrintUnsigned(sink, spec, args, 8); break;
    case 'b': PrintUnsigned(sink, spec, args, 2); break;
    case 'p':
      spec.flags |= kFlagHash;
      if (spec.precision < 0) spec.precision = 8;
      PrintInteger(sink, spec, reinterpret_cast<uintptr_t>(args.Pointer()), false, 16);
      break;
    case 'c': PrintCharacter(sink, spec, own, args.Int()); break;
    case 's': PrintOwnText(sink, spec, own, args); break;
    case 'S': PrintOtherText(sink, spec, own, args); break;
    case 'm': {
      // Without a precision the count is 0: the text has no terminator to go
      // by. A null pointer prints nothing rather than being read.
      const char* text = args.NarrowText();
      if (text != nullptr && spec.precision > 0) PrintCounted(sink, spec, text, static_cast<uint32_t>(spec.precision));
      break;
    }
    case 'U': PrintEscaped(sink, spec, args.NarrowText(), true); break;
    case 'e': PrintEscaped(sink, spec, args.NarrowText(), false); break;
    case 'H': PrintDigest(sink, args.Digest(), true); break;
    case 'h': PrintDigest(sink, args.Digest(), false); break;
    case 'B': PrintByteVector(sink, args.Bytes()); break;
    case 'I': PrintDottedQuad(sink, spec, args.UInt()); break;
    case 'V': PrintIpv6(sink, spec, args.Ipv6()); break;
    case 'A':
      spec.flags |= kFlagBracketPort;
      PrintNetAddress(sink, spec, args.Address());
      break;
    case 'a': PrintNetAddress(sink, spec, args.Address()); break;
    case 'z':
      spec.flags |= kFlagNoByteUnit;
      PrintSize(sink, spec, args.UInt());
      break;
    case 'Z': PrintSize(sink, spec, args.UInt64()); break;
    case 'f': PrintFraction(sink, spec, args.Double()); break;
    case 'D': PrintBencConversion(sink, args.Entity()); break;
    default:
      break;
  }
}

}  // namespace format_detail

// Formats into sink until the format ends or written reaches limit; once the
// sink is full no more literal text is copied and no argument is read.
template <typename CharT, typename Args>
void RunFormat(FormatSink& sink, const CharT* format, Args& args) {
  using format_detail::Code;
  const CharT* p = format;
  while (sink.written < sink.limit) {
    // Literal text is copied as it is scanned, straight into the sink's
    // in-place area; only what does not fit there takes a delivery.
    if (const uint32_t room = InPlaceRoom(sink, CharT{})) {
      CharT*& cursor = InPlaceCursor(sink, CharT{});
      CharT* out = cursor;
      CharT* const end = out + room;
      while (out != end && *p != 0 && Code(*p) != '%') *out++ = *p++;
      sink.written += static_cast<uint32_t>(out - cursor);
      cursor = out;
      if (sink.written >= sink.limit) return;
    }
    const CharT* run = p;
    while (*p != 0 && Code(*p) != '%') ++p;
    if (p != run) {
      Deliver(sink, run, static_cast<size_t>(p - run));
      if (sink.written >= sink.limit) return;
    }
    if (*p == 0) return;
    FormatSpec spec;
    p = format_detail::ParseSpec(p + 1, spec, args);
    const uint32_t conversion = Code(*p);
    if (conversion == 0) return;  // a lone % at the end prints nothing
    ++p;
    format_detail::PrintConversion<CharT>(sink, spec, conversion, args);
  }
}

}  // namespace ssio
