// Arbitrary formats, narrow and wide, into small fixed buffers and the
// growable sinks, checked against the sink limits.
//
// Input: byte 0 picks the format width and the sink sizes, byte 1 is the
// length of an argument stream that follows, the rest is the format (bytes,
// or little-endian UTF-16 pairs for wide formats).
//
// Varargs soundness: a va_list read with the wrong type is undefined, and a
// format decides the types. So the engine's driver runs over a typed
// argument source (FuzzArgs) that answers each request with a value of the
// requested type: integers and doubles from the argument stream, and for
// every pointer a valid object (texts in an arena terminated well before its
// end, 20-byte digests, byte ranges and address records). The real varargs
// entry points then run as well, but only for formats whose requests (first
// recorded with a typed source) are all integers or all pointers; they get
// 32 arguments of that one kind (pointers to a zeroed block that is valid
// for every pointer conversion), and unused extra arguments are allowed.
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "text/FormatDriver.h"
#include "text/FormatSink.h"
#include "text/strfmt.h"

namespace {

using ssio::ByteRange;
using ssio::Ipv6Address;
using ssio::NetAddress;

void Check(bool condition) {
  if (!condition) std::abort();
}

// Reads past a pointer are bounded by the room of the largest sink (%m and
// counted escapes read `precision` bytes clipped to the room), so every text
// pointer has at least that much valid memory after it.
constexpr size_t kArenaBytes = ssio::kWideFormatLimit * 2 + 4096;
alignas(16) char g_narrowArena[kArenaBytes];
alignas(16) wchar_t g_wideArena[ssio::kWideFormatLimit + 4096];
alignas(16) const char g_zeroBlock[kArenaBytes] = {};

class ArgumentStream {
 public:
  ArgumentStream(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint64_t Take(int bytes) {
    uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) value |= static_cast<uint64_t>(Byte()) << (8 * i);
    return value;
  }
  uint8_t Byte() { return size_ == 0 ? 0 : data_[next_++ % size_]; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t next_ = 0;
};

class FuzzArgs {
 public:
  explicit FuzzArgs(ArgumentStream stream) : stream_(stream) {
    range_ = {reinterpret_cast<const uint8_t*>(g_narrowArena), reinterpret_cast<const uint8_t*>(g_narrowArena)};
  }
  int Int() { return static_cast<int>(stream_.Take(4)); }
  unsigned UInt() { return static_cast<unsigned>(stream_.Take(4)); }
  uint64_t UInt64() { return stream_.Take(8); }
  double Double() {
    const uint64_t bits = stream_.Take(8);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }
  const void* Pointer() { return reinterpret_cast<const void*>(static_cast<uintptr_t>(stream_.Take(sizeof(void*)))); }
  const char* NarrowText() {
    const uint8_t pick = stream_.Byte();
    if (pick == 0) return nullptr;
    return g_narrowArena + (pick % 64);
  }
  const wchar_t* WideText() {
    const uint8_t pick = stream_.Byte();
    if (pick == 0) return nullptr;
    return g_wideArena + (pick % 64);
  }
  const uint8_t* Digest() {
    const uint8_t pick = stream_.Byte();
    return pick == 0 ? nullptr : reinterpret_cast<const uint8_t*>(g_narrowArena) + pick;
  }
  const ByteRange* Bytes() {
    const uint8_t pick = stream_.Byte();
    if (pick == 0) return nullptr;
    const size_t length = static_cast<size_t>(stream_.Take(2)) % 3000;
    range_.begin = reinterpret_cast<const uint8_t*>(g_narrowArena) + pick;
    range_.end = (pick & 1) ? range_.begin + length : range_.begin;  // sometimes empty
    return &range_;
  }
  const NetAddress* Address() {
    if (stream_.Byte() == 0) return nullptr;
    address_.family = (stream_.Byte() & 1) ? 2 : static_cast<int32_t>(stream_.Take(4));
    for (uint8_t& b : address_.address) b = stream_.Byte();
    address_.port = static_cast<uint16_t>(stream_.Take(2));
    return &address_;
  }
  const void* Entity() { return nullptr; }  // a null entity prints nothing
  Ipv6Address Ipv6() {
    Ipv6Address value;
    for (uint8_t& b : value.bytes) b = stream_.Byte();
    return value;
  }

 private:
  ArgumentStream stream_;
  ByteRange range_;
  NetAddress address_{};
};

// Records which kinds of argument a format asks for.
class RecordingArgs {
 public:
  enum Kind : uint8_t { kInteger = 1, kPointer = 2, kOther = 4 };
  int Int() { return Note(kInteger), 3; }
  unsigned UInt() { return Note(kInteger), 3u; }
  uint64_t UInt64() { return Note(kOther), 3u; }
  double Double() { return Note(kOther), 0.5; }
  const void* Pointer() { return Note(kPointer), g_zeroBlock; }
  const char* NarrowText() { return Note(kPointer), g_zeroBlock; }
  const wchar_t* WideText() { return Note(kPointer), reinterpret_cast<const wchar_t*>(g_zeroBlock); }
  const uint8_t* Digest() { return Note(kPointer), reinterpret_cast<const uint8_t*>(g_zeroBlock); }
  const ByteRange* Bytes() { return Note(kPointer), reinterpret_cast<const ByteRange*>(g_zeroBlock); }
  const NetAddress* Address() { return Note(kPointer), reinterpret_cast<const NetAddress*>(g_zeroBlock); }
  Ipv6Address Ipv6() { return Note(kOther), Ipv6Address{}; }
  const void* Entity() { return Note(kOther), nullptr; }
  uint8_t kinds = 0;
  int count = 0;

 private:
  void Note(Kind kind) {
    kinds |= kind;
    ++count;
  }
};

constexpr int kPackSize = 32;

#define SSIO_PACK32(a) a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a

template <typename CharT>
RecordingArgs Record(const CharT* format) {
  ssio::GrowableBuffer buffer;
  ssio::FormatSink sink = ssio::MakeGrowableWideSink(buffer);
  RecordingArgs recorder;
  ssio::RunFormat(sink, format, recorder);
  return recorder;
}

void CheckFixed(const std::vector<char>& buffer, size_t stored) {
  Check(stored < buffer.size());
  Check(buffer[stored] == '\0');
}

void FuzzNarrow(const std::string& format, uint8_t mode, const ArgumentStream& stream) {
  static const size_t kSizes[] = {1, 2, 5, 17, 64, 4096, 40000};
  const size_t size = kSizes[(mode >> 1) % 7];
  // Exactly size bytes on the heap, so a write past the end is caught.
  std::vector<char> buffer(size);
  {
    ssio::FormatSink sink = ssio::MakeFixedNarrowSink(buffer.data(), size);
    FuzzArgs args(stream);
    ssio::RunFormat(sink, format.c_str(), args);
    Check(sink.written <= sink.limit && sink.limit == size - 1);
    ssio::FinishFixedNarrowSink(sink);
    CheckFixed(buffer, sink.written);
  }
  const RecordingArgs wanted = Record(format.c_str());
  if (wanted.count > kPackSize) return;
  ssio::GrowableBuffer appended;
  if (wanted.kinds == RecordingArgs::kPointer || wanted.kinds == 0) {
    const void* p = g_zeroBlock;
    CheckFixed(buffer, ssio::FormatToBuffer(buffer.data(), size, format.c_str(), SSIO_PACK32(p)));
    ssio::AppendFormat(appended, format.c_str(), SSIO_PACK32(p));
  } else if (wanted.kinds == RecordingArgs::kInteger) {
    const int n = static_cast<int>(ArgumentStream(stream).Take(4));
    CheckFixed(buffer, ssio::FormatToBuffer(buffer.data(), size, format.c_str(), SSIO_PACK32(n)));
    ssio::AppendFormat(appended, format.c_str(), SSIO_PACK32(n));
  }
  Check(appended.length <= ssio::kAppendFormatLimit);
}

wchar_t* AllocWide(const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  wchar_t* block = ssio::FormatWideAllocV(format, args);
  va_end(args);
  return block;
}

void FuzzWide(const std::wstring& format, const ArgumentStream& stream) {
  {
    ssio::GrowableBuffer buffer;
    ssio::FormatSink sink = ssio::MakeGrowableWideSink(buffer);
    FuzzArgs args(stream);
    ssio::RunFormat(sink, format.c_str(), args);
    Check(sink.written <= ssio::kWideFormatLimit);
    ssio::FinishGrowableWideSink(sink);
    Check(buffer.length == sink.written + 1);
    Check(static_cast<const wchar_t*>(buffer.data)[sink.written] == 0);

    // The stack-first sink of FormatWide must give the same text, wherever
    // it moves to the heap.
    wchar_t units[64];
    ssio::StackFirstWide area{units, 64, 0, false};
    ssio::GrowableBuffer spilled;
    ssio::FormatSink second = ssio::MakeStackFirstWideSink(area, spilled);
    FuzzArgs again(stream);
    ssio::RunFormat(second, format.c_str(), again);
    ssio::FinishStackFirstWideSink(second);
    Check(second.written == sink.written);
    const wchar_t* text = area.spilled ? static_cast<const wchar_t*>(spilled.data) : units;
    const uint32_t length = area.spilled ? spilled.length : area.used;
    Check(length == sink.written);
    Check(length == 0 || std::wmemcmp(text, static_cast<const wchar_t*>(buffer.data), length) == 0);
  }
  const RecordingArgs wanted = Record(format.c_str());
  if (wanted.count > kPackSize) return;
  std::wstring text;
  wchar_t* block = nullptr;
  if (wanted.kinds == RecordingArgs::kPointer || wanted.kinds == 0) {
    const void* p = g_zeroBlock;
    text = ssio::FormatWide(format.c_str(), SSIO_PACK32(p));
    block = AllocWide(format.c_str(), SSIO_PACK32(p));
  } else if (wanted.kinds == RecordingArgs::kInteger) {
    const int n = static_cast<int>(ArgumentStream(stream).Take(4));
    text = ssio::FormatWide(format.c_str(), SSIO_PACK32(n));
    block = AllocWide(format.c_str(), SSIO_PACK32(n));
  } else {
    return;
  }
  Check(text.size() <= ssio::kWideFormatLimit);
  Check(block != nullptr && std::wmemcmp(block, text.data(), text.size()) == 0 && block[text.size()] == 0);
  std::free(block);
}

void FillArenas(const uint8_t* data, size_t size) {
  // Texts: the input bytes (terminated), then zeros up to the arena's end.
  static size_t used = 0;
  std::memset(g_narrowArena, 0, used);
  std::memset(g_wideArena, 0, used * sizeof(wchar_t));
  used = size < 8192 ? size : 8192;
  std::memcpy(g_narrowArena, data, used);
  for (size_t i = 0; i < used; ++i) g_wideArena[i] = static_cast<wchar_t>(data[i] | (data[(i + 1) % size] << 8));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t mode = data[0];
  size_t argumentBytes = data[1];
  if (argumentBytes > size - 2) argumentBytes = size - 2;
  const ArgumentStream stream(data + 2, argumentBytes);
  const uint8_t* format = data + 2 + argumentBytes;
  const size_t formatSize = size - 2 - argumentBytes;
  FillArenas(data, size);

  if ((mode & 1) == 0) {
    std::string narrow(reinterpret_cast<const char*>(format), formatSize);
    narrow = narrow.c_str();  // up to the first NUL
    FuzzNarrow(narrow, mode, stream);
  } else {
    std::wstring wide;
    for (size_t i = 0; i + 1 < formatSize; i += 2) {
      const wchar_t unit = static_cast<wchar_t>(format[i] | (format[i + 1] << 8));
      if (unit == 0) break;
      wide.push_back(unit);
    }
    FuzzWide(wide, stream);
  }
  return 0;
}

#ifdef SSIO_FUZZ_REPLAY_MAIN
// Replays inputs without libFuzzer: strfmt-fuzz-replay file...
#include <fstream>
#include <iterator>

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::ifstream file(argv[i], std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }
  return 0;
}
#endif
