#pragma once
// The argument source of the driver loops over a va_list. The driver asks
// for each argument by the type its conversion takes; the fuzz target
// substitutes a typed source, so no conversion can read a mismatched type.

#include <cstdarg>
#include <cstdint>
#include <type_traits>

#include "text/strfmt.h"

namespace ssio {

// What a va_list parameter is inside its function: the list itself, or,
// where va_list is an array of one record (x86-64 System V: the native
// fuzz and bench builds), a pointer to that record. Chosen by platform: a
// template applied to Win64's va_list would drop its attributes.
#if defined(__x86_64__) && !defined(_WIN32)
using VaListParameter = std::decay_t<va_list>;
#else
using VaListParameter = va_list;
#endif

// Reads an entry point's va_list parameter in place, as vsnprintf does,
// rather than a va_copy of it: where va_list is a record (x86-64) the copy
// reloads what va_start has just stored field by field, and stalls on it.
class VaFormatArgs {
 public:
  explicit VaFormatArgs(VaListParameter& args) : m_list(args) {}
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
  VaListParameter& m_list;
};

}  // namespace ssio
