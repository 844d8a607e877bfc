// The tokenizer alone, run to the end of any input and past its errors:
// every token's content lies inside the input, each call moves forward, and
// the codes and lengths agree with the bytes they came from.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bencode/BencParser.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  // A block of its own, so a read one past the end is caught.
  std::vector<uint8_t> bytes(input, input + size);
  const uint8_t* begin = bytes.data();
  const uint8_t* end = begin + size;
  ssio::BencParser parser(begin, end);
  for (;;) {
    const uint8_t* before = parser.Position();
    const uint8_t* data = nullptr;
    int32_t length = -1;
    int code = parser.NextToken(data, length);
    const uint8_t* after = parser.Position();
    Check(length >= 0);
    if (code == ssio::kBencTokenEndOfInput) {
      Check(before == end && after == end && length == 0);
      return 0;
    }
    Check(after > before && after <= end);
    switch (code) {
      case ssio::kBencTokenError:
        Check(data == nullptr && length == 0);
        break;
      case ssio::kBencTokenInteger:
        Check(*before == 'i' && data == before + 1 && data + length <= end);
        Check(std::memchr(data, 'e', length) == nullptr);
        Check(after == data + length || (after == data + length + 1 && data[length] == 'e'));
        break;
      case ssio::kBencTokenString:
        Check(*before >= '0' && *before <= '9' && data > before && data[-1] == ':');
        Check(data + length == after);
        break;
      case ssio::kBencTokenList:
      case ssio::kBencTokenDictionary:
      case ssio::kBencTokenEnd:
        Check(after == before + 1 && data == after && length == 0);
        Check(*before == "lde"[code - ssio::kBencTokenList]);
        break;
      default:
        Check(false);
    }
  }
}

#ifdef SSIO_FUZZ_REPLAY_MAIN
// Replays inputs without libFuzzer: bencode-token-fuzz-replay file...
#include <fstream>
#include <iterator>

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::ifstream file(argv[i], std::ios::binary);
    if (!file) return 2;
    const std::vector<char> data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(data.data()), data.size());
  }
  return 0;
}
#endif
