// List element storage: doubling from 16 slots, trimmed on close.
#include <gtest/gtest.h>

#include "bencode/BencContainers.h"

namespace ssio {
namespace {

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
    if (i == 0 || i == 16 || i == 32 || i == 64) {
      EXPECT_EQ(list.capacity, seen[next++]) << i;
    }
  }
  EXPECT_EQ(list.count, 128u);
}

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
