#pragma once
// The argument source of the driver loops over a va_list. The driver asks
// for each argument by the type its conversion takes; the fuzz target
// substitutes a typed source, so no conversion can read a mismatched type.

#include <cstdarg>
#include <cstdint>

#include "text/strfmt.h"

namespace ssio {

// Reads the entry point's own va_list in place, as vsnprintf does, rather
// than a va_copy of it: where va_list is a record (x86-64) the copy reloads
// what va_start has just stored field by field, and stalls on it. List is
// the type the entry point holds: va_list itself, or what a va_list
// parameter becomes.
template <typename List>
class VaFormatArgs {
 public:
  explicit VaFormatArgs(List& args) : m_list(args) {}
  VaFormatArgs(const VaFormatArgs&) = delete;
  VaFormatArgs& operator=(const VaFormatArgs&) = delete;

  int Int() { return va_arg(m_list, int); }
  unsigned UInt() { return va_arg(m_list, unsigned); }
  uint64_t UInt64() { return va_arg(m_list, uint64_t); }
  double Double() { return va_arg(m_list, double); }
  const void* Pointer() { return va_arg(m_list, const void*); }
  const char* NarrowText() { return va_arg(m_list, const char*); }
  const wchar_t* WideText() { return va_arg(m_list, const wchar_t*); }
  const uint8_t* Digest() { return va_arg(m_list, const uint8_t*); }
  const ByteRange* Bytes() { return va_arg(m_list, const ByteRange*); }
  const NetAddress* Address() { return va_arg(m_list, const NetAddress*); }
  Ipv6Address Ipv6() { return va_arg(m_list, Ipv6Address); }
  const void* Entity() { return va_arg(m_list, const void*); }  // %D: a BencEntity

 private:
  List& m_list;
};

}  // namespace ssio
