#pragma once
// The module's formatted-print engine: a printf-like grammar with extra flags
// and conversions over narrow and wide text, always cut at the sink's limit.
//
// In every format `%s` is a string of the format's own width and `%S` one of
// the other width. Differences from printf that callers rely on: `#` puts
// "0x" before the digits in every base (also octal), `0` wins over `-`, `l`
// is ignored (`L` alone selects 64-bit integers), "%.0d" of 0 prints "0", a
// null string prints "<NULL>" and a pointer below 0x10000 "<ERROR>".
//
// Conversions: % d i u x X o b p c s S m, and
//   U  const char*: URL escaping        e  const char*: every byte as %xx
//   H  const uint8_t[20]: 40 uppercase  h  the same, lowercase
//   B  const ByteRange*: up to 1024 bytes as uppercase hex pairs
//   I  unsigned int IPv4 (host order)   V  Ipv6Address by value
//   A  const NetAddress*: with port     a  const NetAddress*: without port
//   z  unsigned int byte count          Z  uint64_t byte count
//   f  double, fixed point

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>

namespace ssio {

// Heap array of 1- or 2-byte elements (the element size is passed to every
// operation, not stored). Grows to the larger of the needed length and twice
// its capacity, at least 16 elements, with the runtime's realloc.
struct GrowableBuffer {
  void* data = nullptr;
  uint32_t capacity = 0;
  uint32_t length = 0;

  GrowableBuffer() = default;
  GrowableBuffer(GrowableBuffer&& other) noexcept;
  GrowableBuffer& operator=(GrowableBuffer&& other) noexcept;
  GrowableBuffer(const GrowableBuffer&) = delete;
  GrowableBuffer& operator=(const GrowableBuffer&) = delete;
  ~GrowableBuffer() { Release(); }

  // When the heap cannot give a larger block, Append drops the elements and
  // Reserve returns null; the old block and its contents stay as they were.
  void Append(const void* p, uint32_t n, uint32_t elementSize);
  void* Reserve(uint32_t n, uint32_t elementSize);
  // The caller takes the block and frees it with free(); the buffer is empty.
  void* Detach();
  // Frees the block; the buffer is empty.
  void Release();

 private:
  bool Grow(uint32_t n, uint32_t elementSize);
};

// The record behind %A and %a. family 2 is IPv4 (address in the last four
// bytes, network order); anything else is IPv6 (network order).
struct NetAddress {
  int32_t family;
  uint8_t address[16];
  uint16_t port;  // host byte order
};

// %V takes the 16 bytes of an IPv6 address by value, network byte order.
struct Ipv6Address {
  uint8_t bytes[16];
};

// %B takes a pointer to this: the bytes from begin up to end.
struct ByteRange {
  const uint8_t* begin;
  const uint8_t* end;
};

// Largest texts: wide results, and one AppendFormat call.
constexpr uint32_t kWideFormatLimit = 1048576;
constexpr uint32_t kAppendFormatLimit = 32767;

// The V forms consume args as vsnprintf does: afterwards the caller may only
// va_end it.

// Narrow text into dest (size bytes, at least 1), always terminated. Returns
// the count stored, without the NUL, never the length the text would have had.
size_t FormatToBuffer(char* dest, size_t size, const char* format, ...);
size_t FormatToBufferV(char* dest, size_t size, const char* format, va_list args);

// Appends at most 32767 narrow characters, without a terminator.
void AppendFormat(GrowableBuffer& buffer, const char* format, ...);

// Wide text of at most 1048576 characters.
std::wstring FormatWide(const wchar_t* format, ...);
std::wstring FormatWideV(const wchar_t* format, va_list args);
// NUL-terminated heap text that the caller frees with free(); null only when
// the heap cannot hold even the terminator.
wchar_t* FormatWideAllocV(const wchar_t* format, va_list args);

// Wide text built by several calls, kept in the object's own area until it
// outgrows it and in one growing heap block after that: a log line of time
// stamp, process tag and message costs no heap block at all. The formatting
// calls stop at 1048576 characters in all; AppendText is not limited.
class WideTextBuilder {
 public:
  WideTextBuilder() = default;
  WideTextBuilder(const WideTextBuilder&) = delete;
  WideTextBuilder& operator=(const WideTextBuilder&) = delete;

  void AppendFormat(const wchar_t* format, ...);
  void AppendFormatV(const wchar_t* format, va_list args);
  void AppendText(const wchar_t* text, uint32_t count);

  // The text, without a terminator; null only when Failed().
  const wchar_t* Data() const;
  uint32_t Length() const;
  // The heap could not take the text when it outgrew the area: it is lost.
  bool Failed() const { return m_spilled && m_heap.data == nullptr; }

 private:
  friend wchar_t* FormatWideAllocV(const wchar_t* format, va_list args);
  friend std::wstring FormatWideV(const wchar_t* format, va_list args);
  static constexpr uint32_t kAreaUnits = 256;  // the usual registry path or log line
  wchar_t m_units[kAreaUnits];
  uint32_t m_used = 0;     // units in m_units while !m_spilled
  bool m_spilled = false;  // the text is in m_heap from here on
  GrowableBuffer m_heap;
};

}  // namespace ssio
