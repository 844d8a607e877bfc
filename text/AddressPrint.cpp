#include "text/FormatEngine.h"
#include "text/StagedOutput.h"

namespace ssio {
namespace {

constexpr int32_t kFamilyIpv4 = 2;

void StageOctets(StagedOutput& out, const FormatSpec& octet, uint32_t address) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    if (shift != 24) out.Put('.');
    StageInteger(out, octet, (address >> shift) & 0xFF, false, 10);
  }
}

// Address texts are left-justified whatever the flags.
void PadRight(StagedOutput& out, const FormatSpec& spec, uint64_t start) {
  const int64_t pad = static_cast<int64_t>(spec.width) - static_cast<int64_t>(out.Produced() - start);
  if (pad > 0) out.Run(' ', pad);
}

}  // namespace

void PrintDottedQuad(FormatSink& sink, const FormatSpec& spec, uint32_t hostOrderAddress) {
  FormatSpec octet;
  octet.precision = spec.precision;
  if (spec.Has(kFlagZero)) {
    // With - as well, octets take 3 digits and the width goes to the whole
    // text; an absent width (-1) counts as "not 0" here.
    octet.flags = kFlagZero;
    octet.width = spec.Has(kFlagLeft) && spec.width != 0 ? 3 : spec.width;
  }
  StagedOutput out(sink);
  const uint64_t start = out.Produced();
  StageOctets(out, octet, hostOrderAddress);
  PadRight(out, spec, start);
}

void PrintIpv6(FormatSink& sink, const FormatSpec& spec, const Ipv6Address& address) {
  char text[40];
  PrintText(sink, spec, Ipv6ToText(address.bytes, text) ? text : "<ERROR>");
}

void PrintNetAddress(FormatSink& sink, const FormatSpec& spec, const NetAddress* address) {
  if (address == nullptr) {
    // Like the string conversions: a missing record shows as a marker.
    PrintText(sink, spec, static_cast<const char*>(nullptr));
    return;
  }
  const bool withPort = spec.Has(kFlagBracketPort);
  FormatSpec number;  // octets and port take only the precision
  number.precision = spec.precision;
  StagedOutput out(sink);
  const uint64_t start = out.Produced();
  if (address->family == kFamilyIpv4) {
    const uint8_t* b = address->address + 12;
    StageOctets(out, number, (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3]);
  } else {
    char text[40];
    const bool ok = Ipv6ToText(address->address, text);
    if (withPort) out.Put('[');
    const char* shown = ok ? text : "<ERROR>";
    size_t length = 0;
    while (shown[length] != 0) ++length;
    out.Put(shown, length);
    if (withPort) out.Put(']');
  }
  if (withPort) {
    out.Put(':');
    StageInteger(out, number, address->port, false, 10);
  }
  PadRight(out, spec, start);
}

}  // namespace ssio
