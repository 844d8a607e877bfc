// List element storage (doubling from 16 slots, trimmed on close) and the
// dictionary tree.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "bencode/BencContainers.h"

namespace ssio {
namespace {

// Nothing is allocated until the first Append; from then on a full array doubles, so 128 appends
// pass through four capacities and end with no slot spare.
TEST(BencList, GrowsByDoublingFrom16) {
  BencList list;
  EXPECT_EQ(list.capacity, 0u);
  EXPECT_EQ(list.elements, nullptr);
  uint32_t seen[] = {16, 32, 64, 128};
  uint32_t next = 0;
  for (uint32_t i = 0; i < 128; ++i) {
    BencEntity* e = list.Append();
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->IsNone());
    // These are the appends that find the array full: i = 16 adds the 17th element, which takes
    // the capacity from 16 to 32.
    if (i == 0 || i == 16 || i == 32 || i == 64) {
      EXPECT_EQ(list.capacity, seen[next++]) << i;
    }
  }
  EXPECT_EQ(list.count, 128u);
}

// Seventeen elements grow the array to 32 slots and Trim cuts it to 17; a single one keeps the
// initial 16, and a list that never allocated stays at 0.
TEST(BencList, TrimKeepsAtLeast16SlotsAndTheElements) {
  struct Case {
    uint32_t count, capacityAfterTrim;
  } cases[] = {{0, 0}, {1, 16}, {16, 16}, {17, 17}, {33, 33}, {64, 64}};
  for (const Case& c : cases) {
    BencList list;
    for (uint32_t i = 0; i < c.count; ++i) {
      BencEntity* e = list.Append();
      ASSERT_NE(e, nullptr);
      BencEntity parsed;
      // The array also holds the literal's NUL, so the end pointer is text + 2, just past the two
      // bytes of an empty list.
      const uint8_t text[] = "le";
      ASSERT_NE(BencEntity::Parse(text, parsed, text + 2), nullptr);
      *e = std::move(parsed);
    }
    list.Trim();
    EXPECT_EQ(list.capacity, c.capacityAfterTrim) << c.count;
    EXPECT_EQ(list.count, c.count);
    for (uint32_t i = 0; i < c.count; ++i) EXPECT_TRUE(list.elements[i].IsList());
  }
}

}  // namespace
}  // namespace ssio

namespace ssio {
namespace {

// Height of the subtree; checks balance factors, parent links and order.
int CheckedHeight(const BencDictionaryNode* node, const BencDictionaryNode* parent, size_t& count) {
  if (!node) return 0;
  EXPECT_EQ(node->parent, parent);
  // Only direct children are compared here; the in-order walk in the test below covers the order
  // across whole subtrees.
  if (node->left) {
    EXPECT_LT(CompareBencKeys(node->left->key, node->key), 0);
  }
  if (node->right) {
    EXPECT_GT(CompareBencKeys(node->right->key, node->key), 0);
  }
  int left = CheckedHeight(node->left, node, count);
  int right = CheckedHeight(node->right, node, count);
  // Balance is right height minus left: a left subtree of height 1 beside a right one of 2 must
  // store 1.
  EXPECT_EQ(node->balance, right - left);
  EXPECT_LE(right - left, 1);
  EXPECT_GE(right - left, -1);
  ++count;
  return 1 + (left > right ? left : right);
}

// Padding to seven digits makes byte order follow numeric order: k0000012 sorts before k0000100,
// where k12 would sort after k100.
std::string KeyText(uint32_t i) {
  char text[16];
  std::snprintf(text, sizeof text, "k%07u", static_cast<unsigned>(i));
  return text;
}

TEST(BencDictionary, StaysBalancedInAnyInsertionOrder) {
  const uint32_t n = 5000;
  // The functions must map 0 to n - 1 onto distinct numbers, since a repeat would fail the
  // duplicate check; zigzag gives 0, 4999, 1, 4998 and so on.
  struct Order {
    const char* name;
    uint32_t (*key)(uint32_t i, uint32_t n);
  } orders[] = {
      {"ascending", [](uint32_t i, uint32_t) { return i; }},
      {"descending", [](uint32_t i, uint32_t n) { return n - 1 - i; }},
      {"scrambled", [](uint32_t i, uint32_t n) { return (i * 7919u) % n; }},  // 7919 is prime
      {"zigzag", [](uint32_t i, uint32_t n) { return i % 2 ? n - 1 - i / 2 : i / 2; }},
  };
  for (const Order& order : orders) {
    SCOPED_TRACE(order.name);
    BencDictionary dictionary;
    for (uint32_t i = 0; i < n; ++i) {
      std::string text = KeyText(order.key(i, n));
      BencString key;
      ASSERT_TRUE(key.AssignOwned(text.data(), static_cast<uint32_t>(text.size())));
      // Starts as true so that the check below passes only if Insert clears it.
      bool duplicate = true;
      BencDictionaryNode* node = dictionary.Insert(key, &duplicate);
      ASSERT_NE(node, nullptr) << text;
      EXPECT_FALSE(duplicate);
      EXPECT_EQ(key.data, nullptr);  // taken
    }
    size_t count = 0;
    int height = CheckedHeight(dictionary.root, nullptr, count);
    EXPECT_EQ(count, n);
    EXPECT_EQ(dictionary.count, n);
    EXPECT_LE(height, 18);  // AVL: below 1.44 log2(n + 2)

    uint32_t expected = 0;
    for (const BencDictionaryNode& node : dictionary) {
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(node.key.data)), KeyText(expected++));
    }
    // Catches a walk that ends early, which the loop's own checks would not notice.
    EXPECT_EQ(expected, n);

    for (uint32_t i = 0; i < n; i += 97) {
      std::string text = KeyText(i);
      BencString probe = BencString::External(text.data(), static_cast<uint32_t>(text.size()));
      const BencDictionaryNode* found = dictionary.Find(probe);
      ASSERT_NE(found, nullptr);
      EXPECT_EQ(CompareBencKeys(found->key, probe), 0);
      BencString again;
      ASSERT_TRUE(again.AssignOwned(text.data(), static_cast<uint32_t>(text.size())));
      bool duplicate = false;
      EXPECT_EQ(dictionary.Insert(again, &duplicate), nullptr);
      EXPECT_TRUE(duplicate);
      EXPECT_NE(again.data, nullptr);  // left with the caller
    }
    // A prefix of each stored key: Find must not take a shared beginning for a match.
    std::string absent = "k";
    BencString probe = BencString::External(absent.data(), 1);
    EXPECT_EQ(dictionary.Find(probe), nullptr);
  }
}

TEST(BencDictionary, EmptyHasNoEntries) {
  BencDictionary dictionary;
  EXPECT_EQ(dictionary.First(), nullptr);
  EXPECT_TRUE(dictionary.begin() == dictionary.end());
  BencString probe = BencString::External("a", 1);
  EXPECT_EQ(dictionary.Find(probe), nullptr);
}

}  // namespace
}  // namespace ssio
