// String records and the dictionary key order.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>

#include "bencode/BencString.h"

namespace ssio {
namespace {

using namespace std::string_literals;

// The record only points at the bytes of s, so s must outlive it; do not pass a temporary.
BencString Ext(const std::string& s) { return BencString::External(s.data(), static_cast<uint32_t>(s.size())); }

TEST(BencString, OwnedCopyIsTerminatedAndHasAtLeast16Bytes) {
  for (const std::string& bytes : {""s, "abc"s, "a\0b"s, std::string(15, 'x'), std::string(16, 'y'), std::string(100, 'z')}) {
    BencString* s = BencString::NewOwned(bytes.data(), static_cast<uint32_t>(bytes.size()));
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(s->external);
    EXPECT_EQ(s->length, bytes.size());
    // Capacity is the length plus a terminator, but at least 16: 15 bytes give 16, 16 give 17 and
    // 100 give 101.
    EXPECT_EQ(s->capacity, bytes.size() + 1 < 16 ? 16u : bytes.size() + 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(s->data), s->length), bytes);
    EXPECT_EQ(s->data[s->length], 0);
    EXPECT_NE(static_cast<const void*>(s->data), static_cast<const void*>(bytes.data()));
    delete s;
  }
}

// NewOwned keeps the bytes in the record's own block; a record moved out of
// it must not point into a block that is freed with its holder.
TEST(BencString, MovingAnOwnedRecordOutOfItsBlockCopiesTheBytes) {
  BencString* s = BencString::NewOwned("abc", 3);
  ASSERT_NE(s, nullptr);
  BencString constructed(std::move(*s));
  EXPECT_EQ(s->length, 0u);
  EXPECT_EQ(s->data, nullptr);
  // The holder is freed before the moved records are read, so a pointer left into its block would
  // dangle in the checks below.
  delete s;
  BencString* t = BencString::NewOwned("hello", 5);
  ASSERT_NE(t, nullptr);
  BencString assigned;
  // Gives the target bytes of its own, so the move assignment has to replace them.
  ASSERT_TRUE(assigned.AssignOwned("old", 3));
  assigned = std::move(*t);
  delete t;
  for (const BencString* moved : {&constructed, &assigned}) {
    EXPECT_FALSE(moved->external);
    // The copies follow the same minimum: 3 + 1 and 5 + 1 are both below 16.
    EXPECT_EQ(moved->capacity, 16u);
    EXPECT_EQ(moved->data[moved->length], 0);
  }
  EXPECT_EQ(std::string(reinterpret_cast<char*>(constructed.data), constructed.length), "abc");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(assigned.data), assigned.length), "hello");
}

TEST(BencString, ExternalSharesTheBytesAndOwnsNothing) {
  std::string bytes = "shared";
  BencString e = Ext(bytes);
  EXPECT_TRUE(e.external);
  EXPECT_EQ(static_cast<void*>(e.data), static_cast<void*>(&bytes[0]));
  BencString copy;
  // Copying an external record copies the pointer and length, not the bytes, so the copy depends
  // on the same owner.
  ASSERT_TRUE(copy.CopyFrom(e));
  EXPECT_TRUE(copy.external);
  EXPECT_EQ(copy.data, e.data);
  EXPECT_EQ(copy.length, 6u);
  // Releasing either leaves the bytes to their owner.
  copy.Release();
  e.Release();
  EXPECT_EQ(bytes, "shared");
}

TEST(BencString, CopyOfOwnedHasItsOwnBytes) {
  BencString owned;
  ASSERT_TRUE(owned.AssignOwned("abc", 3));
  BencString copy;
  ASSERT_TRUE(copy.CopyFrom(owned));
  EXPECT_FALSE(copy.external);
  EXPECT_NE(copy.data, owned.data);
  // Changing the source afterwards shows that the copy shares nothing with it.
  owned.data[0] = 'X';
  EXPECT_EQ(std::string(reinterpret_cast<char*>(copy.data)), "abc");
}

TEST(BencString, MoveLeavesSourceEmpty) {
  BencString a;
  ASSERT_TRUE(a.AssignOwned("hello", 5));
  // AssignOwned, unlike NewOwned, gives bytes that can change hands: the same pointer must come
  // through the move construction and then the move assignment.
  uint8_t* bytes = a.data;
  BencString b(std::move(a));
  EXPECT_EQ(b.data, bytes);
  EXPECT_EQ(a.data, nullptr);
  EXPECT_EQ(a.length, 0u);
  // An emptied source counts as external, so it has no bytes to free when it is destroyed.
  EXPECT_TRUE(a.external);
  BencString c;
  ASSERT_TRUE(c.AssignOwned("x", 1));
  c = std::move(b);
  EXPECT_EQ(c.data, bytes);
  EXPECT_EQ(c.length, 5u);
}

struct KeyCase {
  std::string a, b;
  int expected;  // sign of the comparison
};

// Only the sign of a comparison is promised, so results are reduced to -1, 0 or 1 before they are
// compared.
int Sign(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

void CheckAll(std::initializer_list<KeyCase> cases) {
  for (const KeyCase& c : cases) {
    // Each pair is compared both ways round, since an ordered dictionary needs the swapped
    // comparison to give the opposite sign. The records borrow from the case, which outlives them.
    BencString a = Ext(c.a), b = Ext(c.b);
    EXPECT_EQ(Sign(CompareBencKeys(a, b)), c.expected) << '"' << c.a << "\" vs \"" << c.b << '"';
    EXPECT_EQ(Sign(CompareBencKeys(b, a)), -c.expected) << '"' << c.b << "\" vs \"" << c.a << '"';
  }
}

// Equality here decides which keys count as repeated in a parse. Two three-byte keys that differ
// only after a shared NUL compare equal, so the second is a duplicate; with different lengths they
// stay apart.
TEST(BencKeyOrder, ComparesLikeStrncmpThenByLength) {
  CheckAll({
    {"", "", 0},
    {"", "a", -1},
    {"a", "ab", -1},
    {"ab", "b", -1},
    {"a", "b", -1},
    {"abc", "abc", 0},
    {"z", "\xFF", -1},        // unsigned bytes
    {"\x7F", "\x80", -1},
    {"A", "a", -1},           // case-sensitive
    {"a\0x"s, "a\0y"s, 0},    // a shared NUL ends the comparison
    {"a\0"s, "a\0y"s, -1},    // then the shorter is smaller
    {"a\0x"s, "a\0"s, 1},
    {"ab"s, "a\0z"s, 1},      // NUL only in one: an ordinary smaller byte
    {"a"s, "a\0"s, -1},
    {"\0"s, ""s, 1}});
}

}  // namespace
}  // namespace ssio
