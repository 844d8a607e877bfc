#pragma once
// The argument source of the driver loops over a va_list. The driver asks
// for each argument by the type its conversion takes; the fuzz target
// substitutes a typed source, so no conversion can read a mismatched type.

#include <cstdarg>
#include <cstdint>

#include "text/strfmt.h"

namespace ssio {

class VaFormatArgs {
 public:
  explicit VaFormatArgs(va_list args) { va_copy(list_, args); }
  ~VaFormatArgs() { va_end(list_); }
  VaFormatArgs(const VaFormatArgs&) = delete;
  VaFormatArgs& operator=(const VaFormatArgs&) = delete;

  int Int() { return va_arg(list_, int); }
  unsigned UInt() { return va_arg(list_, unsigned); }
  uint64_t UInt64() { return va_arg(list_, uint64_t); }
  double Double() { return va_arg(list_, double); }
  const void* Pointer() { return va_arg(list_, const void*); }
  const char* NarrowText() { return va_arg(list_, const char*); }
  const wchar_t* WideText() { return va_arg(list_, const wchar_t*); }
  const uint8_t* Digest() { return va_arg(list_, const uint8_t*); }
  const ByteRange* Bytes() { return va_arg(list_, const ByteRange*); }
  const NetAddress* Address() { return va_arg(list_, const NetAddress*); }
  Ipv6Address Ipv6() { return va_arg(list_, Ipv6Address); }
  const void* Entity() { return va_arg(list_, const void*); }  // %D: a BencEntity

 private:
  va_list list_;
};

}  // namespace ssio
