// Reading values: keyed accessors on every kind, key order, moves, release.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BencodeTestSupport.h"
#include "bencode/BencContainers.h"
#include "bencode/BencEntity.h"

namespace ssio::test {
namespace {

using namespace std::string_literals;

// A failed parse is only recorded here, with the input as its label; the caller still gets an
// entity back, so one bad literal shows up as a named failure and the test runs on.
BencEntity Parsed(const std::string& text) {
  BencEntity e;
  EXPECT_GE(ParseText(text, e), 0) << text;
  return e;
}

std::vector<std::string> Keys(const BencEntity& e) {
  std::vector<std::string> keys;
  for (const BencDictionaryNode& node : *e.Dictionary()) {
    // Built from pointer and length, so a key holding a NUL keeps all its bytes: the two-byte key
    // a, NUL stays distinct from the one-byte a.
    keys.emplace_back(reinterpret_cast<const char*>(node.key.data), node.key.length);
  }
  return keys;
}

TEST(BencEntity, DefaultIsNone) {
  BencEntity e;
  EXPECT_EQ(e.Kind(), BencEntity::kNone);
  EXPECT_EQ(e.Lookup("a"), nullptr);
  EXPECT_EQ(e.GetInt("a"), 0);
  EXPECT_EQ(e.GetWString("a"), L"");
  EXPECT_EQ(e.ToWString(), L"");
  EXPECT_EQ(e.Integer(), 0);
  EXPECT_EQ(e.String(), nullptr);
  EXPECT_EQ(e.List(), nullptr);
  EXPECT_EQ(e.Dictionary(), nullptr);
}

// Only a dictionary answers keyed queries; other kinds read as absent.
TEST(BencEntity, KeyedQueriesOnOtherKindsReadAsAbsent) {
  BencEntity list = Parsed("li7e1:ad1:ai1eee");
  const BencList* elements = list.List();
  ASSERT_NE(elements, nullptr);
  ASSERT_EQ(elements->count, 3u);
  // A list, the integer 7 and the string "a". The string equals the key asked for, yet its content
  // must not count as a match.
  const BencEntity* kinds[] = {&list, &elements->elements[0], &elements->elements[1]};
  for (const BencEntity* e : kinds) {
    EXPECT_EQ(e->Lookup("a"), nullptr);
    EXPECT_EQ(e->GetInt("a"), 0);
    EXPECT_EQ(e->GetWString("a"), L"");
  }
  EXPECT_TRUE(elements->elements[0].IsInteger());
  EXPECT_EQ(elements->elements[1].ToWString(), L"a");
  // The counterpart to the loop: the same key does answer on the third element, the only
  // dictionary here.
  EXPECT_EQ(elements->elements[2].GetInt("a"), 1);
}

TEST(BencEntity, GetIntTakesTheLow32BitsOfIntegersOnly) {
  // 4294967301 is 2^32 + 5, so the low 32 bits are 5. 2147483648 is 2^31, which reads as
  // INT32_MIN, and -2^32 leaves 0. Key c is the string "7", not a number, and d is a list; both
  // read as 0, like the absent h and the empty key.
  BencEntity d = Parsed("d1:ai4294967301e1:bi-1e1:c1:71:dle1:ei2147483648e1:fi-4294967296e1:gi12ee");
  struct Case {
    const char* key;
    int32_t expected;
  } cases[] = {{"a", 5}, {"b", -1}, {"c", 0}, {"d", 0}, {"e", INT32_MIN}, {"f", 0}, {"g", 12}, {"h", 0}, {"", 0}};
  for (const Case& c : cases) EXPECT_EQ(d.GetInt(c.key), c.expected) << c.key;
  // Only the 32-bit accessor narrows; the stored value keeps its full 64 bits.
  EXPECT_EQ(d.Lookup("a")->Integer(), 4294967301LL);
}

TEST(BencEntity, GetWStringReadsStringsOnly) {
  // The s suffix keeps the NUL inside the literal. The value of nula is four bytes, a, b, NUL, c,
  // and its wide form ends at the NUL.
  BencEntity d = Parsed("d5:owner4:jdoe4:typei2e4:listl1:xe5:empty0:4:nula4:ab\0ce"s);
  EXPECT_EQ(d.GetWString("owner"), L"jdoe");
  EXPECT_EQ(d.GetWString("type"), L"");
  EXPECT_EQ(d.GetWString("list"), L"");
  EXPECT_EQ(d.GetWString("empty"), L"");
  EXPECT_EQ(d.GetWString("nula"), L"ab");
  EXPECT_EQ(d.GetWString("absent"), L"");
}

TEST(BencEntity, LookupUsesTheKeyOrderExactly) {
  // In key order these stand as A, a, ab, ab NUL, b; the input is out of order so that lookups
  // depend on the sorting, not on the position in the text.
  BencEntity d = Parsed("d1:ai1e2:abi2e1:bi3e3:ab\0i4e1:Ai5ee"s);
  EXPECT_EQ(d.GetInt("a"), 1);
  EXPECT_EQ(d.GetInt("ab"), 2);
  EXPECT_EQ(d.GetInt("b"), 3);
  EXPECT_EQ(d.GetInt("A"), 5);
  EXPECT_EQ(d.Lookup("abc"), nullptr);
  EXPECT_EQ(d.Lookup("B"), nullptr);
  // A C key has no NUL inside; it cannot name the three-byte key.
  EXPECT_EQ(d.GetInt("ab"), 2);
  EXPECT_EQ(d.Lookup(nullptr), nullptr);
}

TEST(BencEntity, DictionaryIteratesInKeyOrder) {
  EXPECT_EQ(Keys(Parsed("d1:bi0e2:abi0e1:ai0ee")), (std::vector<std::string>{"a", "ab", "b"}));
  // 0xFF comes after z only when bytes compare as unsigned; as signed char it would be -1 and come
  // first.
  EXPECT_EQ(Keys(Parsed("d1:\xFFi0e1:zi0ee")), (std::vector<std::string>{"z", "\xFF"}));
  EXPECT_EQ(Keys(Parsed("d1:bi0e1:Bi0e0:i0e2:a\0i0e1:ai0ee"s)),
            (std::vector<std::string>{"", "B", "a", "a\0"s, "b"}));
}

TEST(BencEntity, MoveTransfersAndLeavesSourceNone) {
  BencEntity a = Parsed("d1:xli1eee");
  // The address of the record is the evidence below: it stays the same through both moves, so the
  // tree is handed over and not copied.
  const BencDictionary* record = a.Dictionary();
  BencEntity b(std::move(a));
  EXPECT_TRUE(a.IsNone());
  EXPECT_EQ(b.Dictionary(), record);

  // The target already holds a list, so the assignment has an old value to replace.
  BencEntity c = Parsed("l1:qe");
  c = std::move(b);
  EXPECT_TRUE(b.IsNone());
  EXPECT_EQ(c.Dictionary(), record);
  EXPECT_EQ(Encode(c), "d1:xli1eee");

  // Self-move must keep the value; releasing the target before taking the source would destroy it.
  c = std::move(c);
  EXPECT_EQ(c.Dictionary(), record);

  BencEntity none;
  c = std::move(none);
  EXPECT_TRUE(c.IsNone());
}

// The source may live inside the target's own tree: it is taken before the
// target's old value goes.
TEST(BencEntity, MoveFromInsideTheTargetIsSafe) {
  BencEntity outer = Parsed("d1:ad1:bli1ei2eeee");
  // Lookup gives const access, and moving needs a mutable entity. The cast is valid because outer
  // itself is not const.
  BencEntity& inner = const_cast<BencEntity&>(*outer.Lookup("a"));
  outer = std::move(inner);
  EXPECT_EQ(Encode(outer), "d1:bli1ei2eee");
}

TEST(BencEntity, ResetReleasesEveryLevel) {
  // Mixes lists and dictionaries several levels deep, with integers and a string among them, so
  // the release meets both container kinds inside each other.
  BencEntity e = Parsed("d1:ald1:bld1:cl3:xyzeeeee1:di9e1:ed1:fd1:gleeee");
  e.Reset();
  EXPECT_TRUE(e.IsNone());
  EXPECT_EQ(e.Lookup("d"), nullptr);
  // A second Reset finds nothing held and must leave the entity none.
  e.Reset();
  EXPECT_TRUE(e.IsNone());
}

TEST(BencEntity, DeepValueMovesAndIsDestroyedOnASmallStack) {
  const size_t depth = 500000;
  std::string input;
  // Levels alternate: even ones open a list, odd ones a dictionary with the key k. Level 0 is
  // therefore a list, which the last check relies on, and level 499999 is a dictionary holding the
  // integer.
  for (size_t i = 0; i < depth; ++i) input += i % 2 ? "d1:k" : "l";
  input += "i1e";
  for (size_t i = depth; i-- > 0;) input += "e";
  // The entities live inside the lambda, so their destructors run on the small stack too. 256 KiB
  // over 500000 levels is less than one byte a level, so recursion per level could not fit.
  RunOnSmallStack([&] {
    BencEntity a;
    ASSERT_GE(ParseText(input, a), 0);
    BencEntity b(std::move(a));
    BencEntity c;
    c = std::move(b);
    EXPECT_TRUE(a.IsNone());
    EXPECT_TRUE(b.IsNone());
    EXPECT_TRUE(c.IsList());
  });
}

}  // namespace
}  // namespace ssio::test
