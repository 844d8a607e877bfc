// The stack-first wide sink: text stays in the caller's area while it fits
// and moves to the buffer, in order and complete, once it does not.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/FormatSink.h"

namespace ssio::test {
namespace {

struct Piece {
  bool wide;
  const char* text;  // ASCII: widened for the wide deliveries
};

struct Case {
  const char* name;
  std::vector<Piece> pieces;
  bool spills;
};

std::wstring Widen(const std::string& text) { return std::wstring(text.begin(), text.end()); }

TEST(StackFirstWideSink, KeepsTheTextInTheAreaUntilItOutgrowsIt) {
  const Case cases[] = {
      {"fills the area exactly", {{false, "ab"}, {true, "cd"}}, false},
      {"moves when a delivery does not fit", {{true, "abc"}, {false, "de"}, {true, "f"}}, true},
      {"one delivery larger than the area", {{false, "abcdef"}}, true},
      {"nothing delivered", {}, false},
  };
  for (const Case& c : cases) {
    wchar_t units[4];
    StackFirstWide area{units, 4, 0, false};
    GrowableBuffer buffer;
    FormatSink sink = MakeStackFirstWideSink(area, buffer);
    std::string expected;
    for (const Piece& piece : c.pieces) {
      const std::string text = piece.text;
      if (piece.wide) {
        const std::wstring wide = Widen(text);
        DeliverWide(sink, wide.data(), wide.size());
      } else {
        DeliverNarrow(sink, text.data(), text.size());
      }
      expected += text;
    }
    FinishStackFirstWideSink(sink);
    EXPECT_EQ(sink.written, expected.size()) << c.name;
    EXPECT_EQ(area.spilled, c.spills) << c.name;
    const std::wstring got = area.spilled
                                 ? std::wstring(static_cast<const wchar_t*>(buffer.data), buffer.length)
                                 : std::wstring(units, area.used);
    EXPECT_EQ(got, Widen(expected)) << c.name;
  }
}

}  // namespace
}  // namespace ssio::test
