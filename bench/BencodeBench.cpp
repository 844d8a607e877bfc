// Parse throughput of BencEntity::Parse for 1 KiB, 1 MiB and 16 MiB inputs
// of each shape that could grow badly: a long list, a long string, a
// dictionary with many keys in scrambled order, and deep nesting. The
// reference is memcpy of the same bytes (the one copy a parse must make).
// "vs 1K" and "vs 1M" are the cost per byte at this size over the cost per
// byte at 1 KiB and at 1 MiB: near 1 when the parse is linear (the
// dictionary adds its log n per key; from 1 KiB up, caches add some more).
// Nested lists stop at 4 MiB: every open list holds 16 slots, about 300
// bytes, so 8 million of them do not fit a 32-bit process (the parse then
// fails cleanly). Prints figures only; never fails.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bencode/BencEntity.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string LongList(size_t size) {
  std::string s = "l";
  for (uint32_t i = 0; s.size() + 16 < size; ++i) s += "i" + std::to_string(i * 7919u % 1000000u) + "e";
  return s + "e";
}

std::string LongString(size_t size) {
  size_t n = size - 12;
  std::string s = "l" + std::to_string(n) + ":";
  s.append(n, 'x');
  return s + "e";
}

std::string ManyKeys(size_t size) {
  std::string s = "d";
  char key[32];
  for (uint32_t i = 0; s.size() + 24 < size; ++i) {
    // A bijection on 32 bits: unique keys, far from sorted.
    std::snprintf(key, sizeof key, "9:k%08x", static_cast<unsigned>(i * 2654435761u));
    s += key;
    s += "i1e";
  }
  return s + "e";
}

std::string Nested(size_t size) {
  std::string s(size / 2, 'l');
  s.append(size / 2, 'e');
  return s;
}

// Seconds per run, repeating until at least 0.3 s have passed.
template <typename Work>
double Time(Work work) {
  int runs = 0;
  Clock::time_point start = Clock::now();
  double elapsed = 0;
  do {
    work();
    ++runs;
    elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  } while (elapsed < 0.3);
  return elapsed / runs;
}

struct Shape {
  const char* name;
  std::string (*make)(size_t);
  size_t largest;
};

}  // namespace

int main() {
  const size_t kMiB = 1024 * 1024;
  const Shape shapes[] = {{"long list", LongList, 16 * kMiB},
                          {"long string", LongString, 16 * kMiB},
                          {"many keys", ManyKeys, 16 * kMiB},
                          {"nested lists", Nested, 4 * kMiB}};
  std::printf("%-13s %9s %12s %12s %10s %7s %7s\n", "shape", "input", "parse MB/s", "memcpy MB/s", "vs memcpy",
              "vs 1K", "vs 1M");
  for (const Shape& shape : shapes) {
    double perByteAt1K = 0;
    double perByteAt1M = 0;
    const size_t sizes[] = {1024, kMiB, shape.largest};
    for (size_t size : sizes) {
      const std::string input = shape.make(size);
      const uint8_t* begin = reinterpret_cast<const uint8_t*>(input.data());
      const uint8_t* end = begin + input.size();
      ssio::BencEntity value;
      bool ok = true;
      // Release of the previous value is not part of a parse.
      double parse = 0;
      {
        int runs = 0;
        Clock::time_point start = Clock::now();
        double total = 0;
        do {
          Clock::time_point t0 = Clock::now();
          ok = ok && ssio::BencEntity::Parse(begin, value, end) == end;
          total += std::chrono::duration<double>(Clock::now() - t0).count();
          value.Reset();
          ++runs;
        } while (std::chrono::duration<double>(Clock::now() - start).count() < 0.3);
        parse = total / runs;
      }
      std::vector<uint8_t> copy(input.size());
      double reference = Time([&] { std::memcpy(copy.data(), begin, input.size()); });
      double perByte = parse / input.size();
      if (size == 1024) perByteAt1K = perByte;
      if (size == kMiB) perByteAt1M = perByte;
      const double mb = input.size() / 1e6;
      std::printf("%-13s %8zuK %12.1f %12.1f %9.1fx %7.2f %7s%s\n", shape.name, (input.size() + 512) / 1024,
                  mb / parse, mb / reference, parse / reference, perByte / perByteAt1K,
                  size < kMiB ? "" : std::to_string(perByte / perByteAt1M).substr(0, 4).c_str(),
                  ok ? "" : "  (parse failed!)");
    }
  }
  return 0;
}
