#pragma once
// The engine's printers, one per conversion family. The driver loops
// (FormatDriver.h) read the arguments and call these; each printer clips its
// deliveries through the sink, so none can write past a limit.

#include <cstdint>

#include "text/FormatSink.h"
#include "text/ParsedConversion.h"
#include "text/strfmt.h"

namespace ssio {

// Integer printing for every integer conversion and every number part:
// the sign (negative, or + / space when kFlagSigned), "0x" with #, the digits
// in base 2, 8, 10 or 16, precision as minimum digits or, with :, as fixed
// point, then padding to the width.
void PrintInteger(FormatSink& sink, const FormatSpec& spec, uint64_t magnitude, bool negative, unsigned base);

// Marks the conversion as signed: the driver parses each one afresh.
inline void PrintSigned(FormatSink& sink, FormatSpec& spec, int64_t value) {
  spec.flags |= kFlagSigned;
  const bool negative = value < 0;
  const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  PrintInteger(sink, spec, magnitude, negative, 10);
}

// String printing (%s, %S): "<NULL>" / "<ERROR>" for bad pointers, precision
// as the most characters, padding to the width unless the sink is full.
void PrintText(FormatSink& sink, const FormatSpec& spec, const char* text);
void PrintText(FormatSink& sink, const FormatSpec& spec, const wchar_t* text);

// Counted text (%m and the single characters of %c): count characters,
// clipped to the room left, padded to the width; nothing when no room.
void PrintCounted(FormatSink& sink, const FormatSpec& spec, const char* text, uint32_t count);
void PrintCounted(FormatSink& sink, const FormatSpec& spec, const wchar_t* text, uint32_t count);

// A narrow text printed as %s prints it, with width and precision ignored.
// This is the seam for conversions that build their own text (the bencode
// dump of %D prints its DumpText through here).
void PrintPlainNarrowText(FormatSink& sink, const char* text);

// %U (urlOnly) and %e.
void PrintEscaped(FormatSink& sink, const FormatSpec& spec, const char* text, bool urlOnly);

// %H / %h: 20 bytes as 40 hexadecimal digits; %B: a byte vector.
void PrintDigest(FormatSink& sink, const uint8_t* digest, bool upper);
void PrintByteVector(FormatSink& sink, const ByteRange* range);

// %I, %V, %A / %a.
void PrintDottedQuad(FormatSink& sink, const FormatSpec& spec, uint32_t hostOrderAddress);
void PrintIpv6(FormatSink& sink, const FormatSpec& spec, const Ipv6Address& address);
void PrintNetAddress(FormatSink& sink, const FormatSpec& spec, const NetAddress* address);

// %z (kFlagNoByteUnit) and %Z.
void PrintSize(FormatSink& sink, const FormatSpec& spec, uint64_t byteCount);

// %f.
void PrintFraction(FormatSink& sink, const FormatSpec& spec, double value);

// %D: a bencode value. The formatter knows nothing of bencode; the bencode
// library registers its printer, and until it has, null prints nothing and
// any other pointer "invalid" (without the parser no dictionary can exist).
using BencValuePrinter = void (*)(FormatSink& sink, const void* entity);
// Returns the printer registered before.
BencValuePrinter RegisterBencValuePrinter(BencValuePrinter printer);
void PrintBencConversion(FormatSink& sink, const void* entity);

// The platform's IPv6 text into a 40-character buffer; false when it fails.
bool Ipv6ToText(const uint8_t address[16], char (&text)[40]);

}  // namespace ssio
