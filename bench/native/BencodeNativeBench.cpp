// The _TYPE record parse against libtorrent's lt::bdecode, natively, 200000
// records per run: the parse alone, the parse and one lookup (the "type"
// integer), and the parse and the three reads of the record reader ("type",
// "mode" and the bytes of "owner"). Each contender builds a fresh value per
// record and releases it, as the module does. Prints figures only; never
// fails (a contender that reads a wrong value says so).
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <libtorrent/bdecode.hpp>

#include "bench/Interleaved.h"
#include "bencode/BencEntity.h"

namespace {

using ssio_bench::Compare;
using ssio_bench::Contender;

// Sink for each body's result: a volatile store must be carried out, so the compiler cannot
// discard the value that a parse or lookup leads to.
volatile int64_t g_keep;
// Sticky: a mismatch in either contender sets it and nothing clears it, so one check after all the
// runs is enough.
bool g_wrong = false;

// The text must decode to type 2 and a nonzero mode, and owner must have the same byte length as
// the text's "owner" value, or the three-read comparison reports a wrong value.
struct Record {
  const char* name;
  const char* text;
  const char* owner;
};

void CompareRecord(const Record& record) {
  // The pointer itself is volatile, not the characters, so each call reloads it and the compiler
  // cannot treat the input as a known constant and fold the parse or move it out of the loop.
  const char* volatile source = record.text;
  // Both lengths are measured once, outside the contender bodies, so strlen is not part of what
  // they do per record.
  const size_t size = std::strlen(record.text);
  const size_t ownerLength = std::strlen(record.owner);
  auto range = [&] {
    const uint8_t* begin = reinterpret_cast<const uint8_t*>(static_cast<const char*>(source));
    return std::pair<const uint8_t*, const uint8_t*>(begin, begin + size);
  };
  auto span = [&] { return lt::span<const char>(static_cast<const char*>(source), static_cast<std::ptrdiff_t>(size)); };

  char title[160];
  {
    auto ours = [&](int) {
      const auto r = range();
      ssio::BencEntity value;
      g_keep = ssio::BencEntity::Parse(r.first, value, r.second) != nullptr;
    };
    auto peer = [&](int) {
      lt::error_code ec;
      const lt::bdecode_node node = lt::bdecode(span(), ec);
      g_keep = !ec;
    };
    std::snprintf(title, sizeof title, "%s (%zu bytes): parse alone", record.name, size);
    Compare(title, {Contender("ours", ours), Contender("libtorrent", peer)});
  }
  {
    auto ours = [&](int) {
      const auto r = range();
      ssio::BencEntity value;
      ssio::BencEntity::Parse(r.first, value, r.second);
      g_keep = value.GetInt("type");
    };
    auto peer = [&](int) {
      lt::error_code ec;
      const lt::bdecode_node node = lt::bdecode(span(), ec);
      g_keep = static_cast<int32_t>(node.dict_find_int_value("type"));
    };
    std::snprintf(title, sizeof title, "%s (%zu bytes): parse + lookup of \"type\"", record.name, size);
    Compare(title, {Contender("ours", ours), Contender("libtorrent", peer)});
  }
  {
    auto ours = [&](int) {
      const auto r = range();
      ssio::BencEntity value;
      ssio::BencEntity::Parse(r.first, value, r.second);
      const int32_t type = value.GetInt("type");
      const bool mode = value.GetInt("mode") != 0;
      const ssio::BencEntity* owner = value.Lookup("owner");
      // A missing "owner" or one that is not a string ends up as length 0, which the check below
      // counts as wrong for a nonempty expected owner.
      const ssio::BencString* bytes = owner ? owner->String() : nullptr;
      const size_t length = bytes ? bytes->length : 0;
      if (type != 2 || !mode || length != ownerLength) g_wrong = true;
      // Folds all three reads into the sink so that none can be dropped: the "alice" record gives
      // 2 + 1 + 5 = 8.
      g_keep = type + mode + static_cast<int64_t>(length);
    };
    auto peer = [&](int) {
      lt::error_code ec;
      const lt::bdecode_node node = lt::bdecode(span(), ec);
      const int32_t type = static_cast<int32_t>(node.dict_find_int_value("type"));
      const bool mode = node.dict_find_int_value("mode") != 0;
      const size_t length = node.dict_find_string_value("owner").size();
      // The same check as in the other body, so both contenders carry its cost; it compares the
      // owner's length, not its bytes.
      if (type != 2 || !mode || length != ownerLength) g_wrong = true;
      g_keep = type + mode + static_cast<int64_t>(length);
    };
    std::snprintf(title, sizeof title, "%s (%zu bytes): parse + type, mode, owner", record.name, size);
    Compare(title, {Contender("ours", ours), Contender("libtorrent", peer)});
  }
}

}  // namespace

int main() {
  std::printf("median of %d interleaved runs of %d records (lowest-highest); ratio below 1: ours is faster\n",
              ssio_bench::kRuns, ssio_bench::kCalls);
  // When editing a text, keep its length prefixes exact (17 for "firstname.surname") and its keys
  // in sorted order, as bencoding requires.
  const Record records[] = {
      {"record", "d4:modei1e5:owner5:alice4:typei2ee", "alice"},
      {"record with a longer owner and a key we ignore",
       "d4:modei1e5:owner17:firstname.surname4:typei2e7:versioni3ee", "firstname.surname"},
  };
  for (const Record& record : records) CompareRecord(record);
  if (g_wrong) std::printf("A CONTENDER READ A WRONG VALUE\n");
  return 0;
}
