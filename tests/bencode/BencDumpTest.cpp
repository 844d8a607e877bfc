// The diagnostic text of a value: quoting and escapes, hex keys, the
// masked secret, containers, and values of any depth.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "BencodeTestSupport.h"
#include "bencode/BencDump.h"
#include "bencode/BencEntity.h"

namespace ssio::test {
namespace {

using namespace std::string_literals;

// A parse failure is recorded without stopping, so the other rows of a table still run.
std::string Dump(const std::string& bencode) {
  BencEntity e;
  EXPECT_GE(ParseText(bencode, e), 0) << bencode;
  return e.DumpText();
}

// Both are std::string, not C text, because some inputs hold NUL bytes; those literals need the s
// suffix to keep what follows the NUL.
struct DumpCase {
  std::string bencode;
  std::string expected;
};

void CheckAll(std::initializer_list<DumpCase> cases) {
  for (const DumpCase& c : cases) EXPECT_EQ(Dump(c.bencode), c.expected) << "input \"" << c.bencode << '"';
}

// Entries come out in key order whatever the input order, as the second row shows. A string under
// "owner" is rendered as hex: the bytes of jdoe are 6A, 64, 6F and 65.
TEST(DumpTable, Containers) {
  CheckAll({
    {"d1:ai1e1:b1:xe", R"({ "a": 1, "b": "x" })"},
    {"d1:b1:x1:ai1ee", R"({ "a": 1, "b": "x" })"},
    {"le", "[  ]"},
    {"de", "{  }"},
    {"llelee", "[ [  ], [  ] ]"},
    {"li1ei-2e0:e", R"([ 1, -2, "" ])"},
    {"d1:ld1:kleee", R"({ "l": { "k": [  ] } })"},
    {"d4:modei1e5:owner4:jdoe4:typei2ee", R"({ "mode": 1, "owner": "6A646F65", "type": 2 })"}});
}

// The ends of the signed 64-bit range must print exactly; 4294967296 is 2^32, which would show as
// 0 if cut to 32 bits.
TEST(DumpTable, Integers) {
  CheckAll({
    {"li0ei-5ee", "[ 0, -5 ]"},
    {"li9223372036854775807ee", "[ 9223372036854775807 ]"},
    {"li-9223372036854775808ee", "[ -9223372036854775808 ]"},
    {"li4294967296ee", "[ 4294967296 ]"}});
}

// Escaping goes byte by byte without decoding UTF-8, so C3 BC gives two escapes. Literals are
// split after a hex escape because it would take in a following e as another digit.
TEST(DumpTable, Escapes) {
  CheckAll({
    {"l4:\n\t\"\\e", R"([ "\n\t\"\\" ])"},
    {"l4:\b\f\r\x01" "e", R"([ "\b\f\r\u0001" ])"},
    {"l3:\x7F\0\xFF" "e"s, "[ \"\x7F\\u0000\\u00ff\" ]"},
    {"l1:\x1F" "1:\x20" "1:~e", R"([ "\u001f", " ", "~" ])"},
    {"l7:Z\xC3\xBCrich" "e", R"([ "Z\u00c3\u00bcrich" ])"},
    {"l1:\x0B" "e", R"([ "\u000b" ])"},
    // Keys are escaped the same way.
    {"d2:\"\x80i1ee", R"({ "\"\u0080": 1 })"}});
}

// Hex bytes are written without a leading zero, so 01 AB gives 1AB and 0A FF 00 gives AFF0. The
// text cannot be turned back into bytes: 1A 0B would give 1AB too.
TEST(DumpTable, KeyModes) {
  CheckAll({
    {"d4:hash2:\x01\xAB" "e", R"({ "hash": "1AB" })"},
    {"d4:hash3:\x0A\xFF\0e"s, R"({ "hash": "AFF0" })"},
    {"d4:hash0:e", R"({ "hash": "" })"},
    {"d5:share1:\x10" "4:peer1:a9:tree_hash1:b11:pieces_hash1:c2:pk1:d1:p1:e3:sig1:f"
             "16:have_pieces_hash1:ge",
             R"({ "have_pieces_hash": "67", "p": "65", "peer": "61", "pieces_hash": "63", "pk": "64", )"
             R"("share": "10", "sig": "66", "tree_hash": "62" })"},
    {"d6:secret6:hunter6:Secret2:abe", R"({ "Secret": "ab", "secret": *** })"},
    {"d6:secret0:e", R"({ "secret": *** })"},
    // Compared as C text: up to a NUL inside the key.
    {"d8:secret\0x2:abe"s, R"({ "secret\u0000x": *** })"},
    {"d5:hash\0" "1:\x01" "e"s, R"({ "hash\u0000": "1" })"},
    // Only a string directly under the key changes its rendering.
    {"d4:hashi255e6:secreti7ee", R"({ "hash": 255, "secret": 7 })"},
    {"d4:peerl2:\x01\xFF" "ee", R"({ "peer": [ "\u0001\u00ff" ] })"},
    {"d6:secretd1:k1:vee", R"({ "secret": { "k": "v" } })"},
    {"d6:hashes1:\x01" "3:has1:\x01" "e", R"({ "has": "\u0001", "hashes": "\u0001" })"},
    {"l6:secret4:hashe", R"([ "secret", "hash" ])"}});
}

TEST(BencDump, NoneGivesEmptyText) {
  BencEntity none;
  EXPECT_EQ(none.DumpText(), "");
}

TEST(BencDump, AppendsAfterExistingText) {
  BencEntity e;
  ASSERT_GE(ParseText("li1ee", e), 0);
  GrowableBuffer out;
  out.Append("x=", 2, 1);
  AppendBencDump(e, out);
  EXPECT_EQ(std::string(static_cast<char*>(out.data), out.length), "x=[ 1 ]");
}

TEST(BencDump, LongStringsAndManyElementsRenderWhole) {
  std::string big(100000, 'q');
  std::string input = "l" + std::to_string(big.size()) + ":" + big;
  std::string expected = "[ \"" + big + "\"";
  for (int i = 0; i < 3000; ++i) {
    input += "i" + std::to_string(i) + "e";
    expected += ", " + std::to_string(i);
  }
  input += "e";
  expected += " ]";
  EXPECT_EQ(Dump(input), expected);
}

TEST(BencDump, DeepValueRendersOnASmallStack) {
  const size_t depth = 200000;
  std::string input;
  std::string expected;
  // Even levels are lists and odd ones dictionaries, so each kind is nested 100000 deep.
  for (size_t i = 0; i < depth; ++i) {
    input += i % 2 ? "d1:k" : "l";
    expected += i % 2 ? R"({ "k": )" : "[ ";
  }
  input += "i1e";
  expected += "1";
  // Closers run from the innermost level outwards; the comparison comes before the decrement, so
  // the unsigned index stops after 0.
  for (size_t i = depth; i-- > 0;) {
    input += "e";
    expected += i % 2 ? " }" : " ]";
  }
  // Parsing, rendering and the destruction of e all happen inside the lambda, so recursion once
  // per level in one of them would exhaust the small stack.
  RunOnSmallStack([&] {
    BencEntity e;
    ASSERT_GE(ParseText(input, e), 0);
    EXPECT_EQ(e.DumpText(), expected);
  });
}

}  // namespace
}  // namespace ssio::test
