/*
 * Checks the block of memory that the formatter's growing output is built in. Lengths and
 * capacities count elements, not bytes, and each call to Append or Reserve passes the element
 * size. The tests follow the block through growth, a refused growth, and its handover by Detach or
 * by a move.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "text/strfmt.h"

namespace ssio::test {
namespace {

// Reads the buffer as one-byte elements by its length, since Append adds no terminator.
std::string Bytes(const GrowableBuffer& buffer) {
  return std::string(static_cast<const char*>(buffer.data), buffer.length);
}

TEST(GrowableBuffer, GrowsToLargerOfNeededAndDoubleAtLeastSixteen) {
  GrowableBuffer buffer;
  struct Step {
    uint32_t append;
    uint32_t capacity;
  };
  // 1 -> 16 (floor), 16 -> 17 needs growth: 32 (double), 33 + 100 -> 133
  // (needed beats double), then 133 -> 266.
  const Step steps[] = {{1, 16}, {15, 16}, {1, 32}, {15, 32}, {101, 133}, {1, 266}};
  // Must be at least as long as the largest append in steps, which is 101.
  const char filler[128] = {};
  for (const Step& step : steps) {
    buffer.Append(filler, step.append, 1);
    EXPECT_EQ(buffer.capacity, step.capacity) << "after appending " << step.append;
  }
  EXPECT_EQ(buffer.length, 134u);
}

TEST(GrowableBuffer, AppendsTwoByteElementsAfterTheLastOne) {
  GrowableBuffer buffer;
  const uint16_t first[] = {1, 2, 3};
  const uint16_t second[20] = {4, 5};
  buffer.Append(first, 3, 2);
  buffer.Append(second, 20, 2);
  ASSERT_EQ(buffer.length, 23u);
  // Three elements gave a capacity of 16. The 23 now needed are fewer than its double, so it
  // becomes 32 elements, or 64 bytes.
  EXPECT_EQ(buffer.capacity, 32u);
  const uint16_t* units = static_cast<const uint16_t*>(buffer.data);
  EXPECT_EQ(units[2], 3);
  EXPECT_EQ(units[3], 4);
  EXPECT_EQ(units[4], 5);
  EXPECT_EQ(units[22], 0);
}

TEST(GrowableBuffer, ReserveHandsOutTheNewElementsToFill) {
  GrowableBuffer buffer;
  buffer.Append("ab", 2, 1);
  // Reserve raises the length at once, before the caller has written anything, so all the new
  // elements must be filled before the buffer is read.
  char* slot = static_cast<char*>(buffer.Reserve(3, 1));
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(slot, static_cast<char*>(buffer.data) + 2);
  std::memcpy(slot, "cde", 3);
  EXPECT_EQ(Bytes(buffer), "abcde");
}

TEST(GrowableBuffer, DetachGivesTheBlockAndEmptiesTheBuffer) {
  GrowableBuffer buffer;
  buffer.Append("xyz", 3, 1);
  // The caller owns the block from here on and must release it with std::free.
  void* block = buffer.Detach();
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(std::memcmp(block, "xyz", 3), 0);
  EXPECT_EQ(buffer.data, nullptr);
  EXPECT_EQ(buffer.capacity, 0u);
  EXPECT_EQ(buffer.length, 0u);
  std::free(block);
  // An emptied buffer starts over with a fresh block.
  buffer.Append("q", 1, 1);
  EXPECT_EQ(Bytes(buffer), "q");
}

TEST(GrowableBuffer, GrowthThatCannotBeMetDropsTheElementsAndKeepsTheBlock) {
  GrowableBuffer buffer;
  buffer.Append("keep", 4, 1);
  // Kept to show that a refused growth leaves the old block where it was.
  const void* block = buffer.data;
  // A length past 32 bits can never be allocated: the append is dropped.
  EXPECT_EQ(buffer.Reserve(UINT32_MAX, 2), nullptr);
  // 4 + UINT32_MAX wraps to 3 in 32 bits, which would seem to fit the capacity of 16. The refusal
  // must also come before any copying, because the literal holds only five bytes.
  buffer.Append("lost", UINT32_MAX, 1);
  EXPECT_EQ(buffer.data, block);
  EXPECT_EQ(buffer.capacity, 16u);
  EXPECT_EQ(Bytes(buffer), "keep");
  buffer.Append("!", 1, 1);
  EXPECT_EQ(Bytes(buffer), "keep!");
}

TEST(GrowableBuffer, MoveTransfersTheBlock) {
  GrowableBuffer from;
  from.Append("moved", 5, 1);
  GrowableBuffer to(std::move(from));
  EXPECT_EQ(from.data, nullptr);
  EXPECT_EQ(from.length, 0u);
  EXPECT_EQ(Bytes(to), "moved");
  GrowableBuffer other;
  other.Append("old", 3, 1);
  // The target already holds a block, and its old text must be replaced, not appended to.
  other = std::move(to);
  EXPECT_EQ(Bytes(other), "moved");
  EXPECT_EQ(to.data, nullptr);
}

}  // namespace
}  // namespace ssio::test
