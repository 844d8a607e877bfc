#pragma once
// One parsed conversion of a format.

#include <cstdint>

namespace ssio {

enum FormatFlag : uint32_t {
  // Written in formats.
  kFlagLeft = 1u << 0,   // -
  kFlagPlus = 1u << 1,   // +
  kFlagSpace = 1u << 2,  // space
  kFlagHash = 1u << 3,   // #: "0x" before the digits, in every base
  kFlagZero = 1u << 4,   // 0: wins over -
  kFlagFixed = 1u << 5,  // :: the last `precision` digits after a point
  // Internal only.
  kFlagUpper = 1u << 8,        // uppercase hexadecimal digits
  kFlagSigned = 1u << 9,       // + and space apply
  kFlagBracketPort = 1u << 10, // %A: IPv6 in brackets, then the port
  kFlagNoByteUnit = 1u << 11,  // %z: never in plain bytes
};

struct FormatSpec {
  uint32_t flags = 0;
  int32_t width = -1;      // -1: absent
  int32_t precision = -1;  // -1: absent
  char length = 0;         // 0, 'l' or 'L'

  bool Has(uint32_t flag) const { return (flags & flag) != 0; }
};

}  // namespace ssio
