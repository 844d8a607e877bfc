// BencEntity::Parse: structure is strict, integer text lenient; any input
// ends as a value or as null with the target none.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "BencodeTestSupport.h"
#include "bencode/BencContainers.h"
#include "bencode/BencEntity.h"

namespace ssio::test {
namespace {

using namespace std::string_literals;

struct ParseCase {
  std::string input;
  // Canonical bencode of the result, or empty for a failed parse.
  std::string expected;
  // Where the result points, for successes; -1 means the end of input.
  long long stop = -1;
};

// A value, or a null result with the target none.
void Check(const ParseCase& c) {
  BencEntity out;
  long long stop = ParseText(c.input, out);
  if (c.expected.empty()) {
    EXPECT_EQ(stop, -1);
    EXPECT_TRUE(out.IsNone());
    return;
  }
  EXPECT_EQ(stop, c.stop < 0 ? static_cast<long long>(c.input.size()) : c.stop);
  EXPECT_EQ(Encode(out), c.expected);
}

void CheckAll(std::initializer_list<ParseCase> cases) {
  for (const ParseCase& c : cases) {
    SCOPED_TRACE("input \"" + c.input + "\"");
    Check(c);
  }
}

TEST(ParseTable, Containers) {
  CheckAll({
    {"de", "de"},
    {"le", "le"},
    {"d3:fooi42ee", "d3:fooi42ee"},
    {"lli1eelee", "lli1eelee"},
    {"d1:ad1:bl0:eee", "d1:ad1:bl0:eee"},
    {"l4:spami-3ed1:xleee", "l4:spami-3ed1:xleee"},
    {"d4:modei1e5:owner4:jdoe4:typei2ee", "d4:modei1e5:owner4:jdoe4:typei2ee"}});
}

// Bytes after the top-level container are not examined.
TEST(ParseTable, TrailingBytes) {
  CheckAll({
    {"d3:fooi42eeXYZ", "d3:fooi42ee", 11},
    {"lee", "le", 2},
    {"de de", "de", 2},
    {"le\0"s, "le", 2},
    {"li1eed", "li1ee", 5}});
}

TEST(ParseTable, TopLevel) {
  CheckAll({
    {"", ""},
    {"i5e", ""},
    {"4:spam", ""},
    {"e", ""},
    {" de", ""},
    {"x", ""},
    {"l", ""},
    {"d", ""},
    {"ll", ""},
    {"lle", ""}});
}

TEST(ParseTable, Dictionaries) {
  CheckAll({
    {"d1:bi1e1:ai2ee", "d1:ai2e1:bi1ee"},
    {"d1:bi0e2:abi0e1:ai0ee", "d1:ai0e2:abi0e1:bi0ee"},
    {"d1:ai1e1:ai2ee", ""},
    {"d0:i1e0:i2ee", ""},
    {"d0:i1ee", "d0:i1ee"},
    {"d3:foo", ""},
    {"d3:fooe", ""},
    {"di1ei2ee", ""},
    {"dlei1ee", ""},
    {"ddei1ee", ""},
    {"d1:a", ""},
    {"d1:ai1e", ""},
    {"dxe", ""},
    {"d1:axe", ""},
    // A repeated key fails even when the first copy holds a container.
    {"d1:ad1:bi1ee1:ai2ee", ""},
    // Equal length, equal up to a shared NUL: the same key.
    {"d2:a\0i1e2:a\0i2ee"s, ""},
    {"d3:a\0xi1e3:a\0yi2ee"s, ""},
    // Different lengths or different bytes before the NUL: distinct keys.
    {"d2:a\0i1e3:a\0xi2ee"s, "d2:a\0i1e3:a\0xi2ee"s},
    {"d3:a\0xi1e3:b\0xi2ee"s, "d3:a\0xi1e3:b\0xi2ee"s}});
}

TEST(ParseTable, Strings) {
  CheckAll({
    {"l01:xe", "l1:xe"},
    {"l0000:e", "l0:e"},
    {"l-1:xe", ""},
    {"l+1:xe", ""},
    {"l1xe", ""},
    {"l1", ""},
    {"l5:abce", ""},
    {"l4:abce", ""},
    {"l3:abc", ""},
    {"l3:a\0ce"s, "l3:a\0ce"s},
    {"l4294967297:xe", ""},
    {"l99999999999999999999:xe", ""},
    {"l999999999999999999999999999999999999999999:xe", ""}});
}

TEST(ParseTable, Integers) {
  CheckAll({
    {"li12abcee", "li12ee"},
    {"liee", "li0ee"},
    {"li-0ee", "li0ee"},
    {"li 7ee", "li7ee"},
    {"li\t\n\v\f\r7ee", "li7ee"},
    {"li+7ee", "li7ee"},
    {"li--7ee", "li0ee"},
    {"li+-7ee", "li0ee"},
    {"li- 7ee", "li0ee"},
    {"li7 8ee", "li7ee"},
    {"li0007ee", "li7ee"},
    {"li:ee", "li0ee"},
    {"li\0" "5ee"s, "li0ee"},
    {"li9223372036854775807ee", "li9223372036854775807ee"},
    {"li9223372036854775808ee", "li9223372036854775807ee"},
    {"li99999999999999999999ee", "li9223372036854775807ee"},
    {"li-9223372036854775808ee", "li-9223372036854775808ee"},
    {"li-9223372036854775809ee", "li-9223372036854775808ee"},
    {"li-99999999999999999999ee", "li-9223372036854775808ee"},
    {"li00000000000000000000000000000000042ee", "li42ee"},
    {"li12", ""},
    {"li", ""},
    {"di1e", ""}});
}

// A byte that starts no token fails wherever it stands.
TEST(ParseTable, TokenErrors) {
  CheckAll({
    {"l i1ee", ""},
    {"li1e e", ""},
    {"lxe", ""},
    {"l\0e"s, ""},
    {"l\xFF" "e", ""},
    {"lI1ee", ""},
    {"lLe", ""},
    {"d1:a\ne", ""},
    {"dxe", ""}});
}

TEST(Parse, FailureAfterValidPrefixLeavesTargetNone) {
  BencEntity out;
  ASSERT_GE(ParseText("d1:ai1e1:bl1:xee", out), 0);
  for (const char* input : {"d1:ai1e1:bl1:xe", "d1:ai1e1:bl1:xe1:a", "d1:ai1e1:bd1:xi1ei9", "d1:ai1e1:ai2ee"}) {
    EXPECT_EQ(ParseText(input, out), -1) << input;
    EXPECT_TRUE(out.IsNone()) << input;
    EXPECT_EQ(out.Lookup("a"), nullptr);
  }
}

TEST(Parse, ReplacesWhatTheTargetHeld) {
  BencEntity out;
  ASSERT_GE(ParseText("d1:ai1ee", out), 0);
  ASSERT_GE(ParseText("d1:bi2ee", out), 0);
  EXPECT_EQ(out.Lookup("a"), nullptr);
  EXPECT_EQ(out.GetInt("b"), 2);
}

TEST(Parse, ValueDoesNotReferToTheInput) {
  BencEntity out;
  {
    std::string input = "d3:key5:value4:listli1e3:abcee";
    ASSERT_GE(ParseText(input, out), 0);
    input.assign(input.size(), 'X');
  }
  EXPECT_EQ(Encode(out), "d3:key5:value4:listli1e3:abcee");
}

TEST(Parse, NullOrReversedRangeFails) {
  const uint8_t text[] = "le";
  BencEntity out;
  EXPECT_EQ(BencEntity::Parse(nullptr, out, nullptr), nullptr);
  EXPECT_EQ(BencEntity::Parse(text + 2, out, text), nullptr);
  EXPECT_EQ(BencEntity::Parse(text, out, text), nullptr);
  EXPECT_TRUE(out.IsNone());
}

// The range ends exactly at the last byte, so a length or an integer that
// would run past it must stop at the end, not at a terminator beyond it.
TEST(Parse, StopsAtTheRangeEndNotAtBytesBeyondIt) {
  const std::string text = "l3:abce";
  const uint8_t* begin = reinterpret_cast<const uint8_t*>(text.data());
  BencEntity out;
  for (size_t cut = 0; cut < text.size(); ++cut) {
    EXPECT_EQ(BencEntity::Parse(begin, out, begin + cut), nullptr) << cut;
  }
  const std::string integer = "li5ee";
  begin = reinterpret_cast<const uint8_t*>(integer.data());
  EXPECT_EQ(BencEntity::Parse(begin, out, begin + 3), nullptr);
}

TEST(Parse, LongListKeepsEveryElementInOrder) {
  std::string input = "l";
  std::string expected = "l";
  for (int i = 0; i < 5000; ++i) {
    input += "i" + std::to_string(i) + "e";
    expected += "i" + std::to_string(i) + "e";
  }
  input += "e";
  expected += "e";
  BencEntity out;
  ASSERT_EQ(ParseText(input, out), static_cast<long long>(input.size()));
  EXPECT_EQ(Encode(out), expected);
  // Closed lists are trimmed to their count.
  EXPECT_EQ(out.List()->capacity, 5000u);
}

TEST(Parse, DeepNestingParsesAndReleasesOnASmallStack) {
  const size_t depth = 1000000;
  std::string input(depth, 'l');
  input.append(depth, 'e');
  RunOnSmallStack([&] {
    BencEntity out;
    EXPECT_EQ(ParseText(input, out), static_cast<long long>(input.size()));
    EXPECT_TRUE(out.IsList());
    out.Reset();
    EXPECT_TRUE(out.IsNone());
    // An unclosed deep value is released on failure as well.
    EXPECT_EQ(ParseText(input.substr(0, input.size() - 1), out), -1);
    // And so is one that is destroyed, not reset.
    BencEntity kept;
    EXPECT_GE(ParseText(input, kept), 0);
  });
}

TEST(Parse, DeepDictionariesParseAndReleaseOnASmallStack) {
  const size_t depth = 300000;
  std::string input;
  for (size_t i = 0; i < depth; ++i) input += "d1:k";
  input += "le";
  input.append(depth, 'e');
  RunOnSmallStack([&] {
    BencEntity out;
    EXPECT_EQ(ParseText(input, out), static_cast<long long>(input.size()));
    EXPECT_TRUE(out.Lookup("k")->IsDictionary());
  });
}

}  // namespace
}  // namespace ssio::test
