// The memory regime copies every string out of the input.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "bencode/BencAllocRegime.h"

namespace ssio {
namespace {

TEST(AllocateMemRegime, KeysAndValuesAreOwnedTerminatedCopies) {
  BencEntity::AllocateMemRegime memory;
  BencEntity::AllocRegime& regime = memory;
  uint8_t input[] = {'k', 'e', 'y', 0, 'v'};
  std::unique_ptr<BencString> key(regime.MakeKey(input, 3));
  std::unique_ptr<BencString> value(regime.MakeValue(input, 5));
  ASSERT_TRUE(key && value);
  for (const BencString* s : {key.get(), value.get()}) {
    EXPECT_FALSE(s->external);
    EXPECT_NE(s->data, input);
    EXPECT_EQ(s->data[s->length], 0);
  }
  input[0] = 'X';
  EXPECT_EQ(std::string(reinterpret_cast<char*>(key->data)), "key");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(value->data), value->length), std::string("key\0v", 5));
  EXPECT_FALSE(regime.KeepIntegerText());
}

// An owned copy holds its bytes and the terminator, and never less than a
// small block: room for a short string to grow without another allocation.
TEST(AllocateMemRegime, CopiesTakeTheLengthAndATerminatorAndAtLeastSixteenBytes) {
  const struct {
    uint32_t length;
    uint32_t capacity;
  } cases[] = {{0, 16}, {3, 16}, {5, 16}, {14, 16}, {15, 16}, {16, 17}, {17, 18}, {100, 101}};
  const std::string bytes(128, 'b');
  BencEntity::AllocateMemRegime memory;
  BencEntity::AllocRegime& regime = memory;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    const uint8_t* input = reinterpret_cast<const uint8_t*>(bytes.data());
    std::unique_ptr<BencString> key(regime.MakeKey(input, c.length));
    std::unique_ptr<BencString> value(regime.MakeValue(input, c.length));
    ASSERT_TRUE(key && value);
    EXPECT_EQ(key->capacity, c.capacity);
    EXPECT_EQ(value->capacity, c.capacity);
    EXPECT_EQ(value->length, c.length);
    EXPECT_EQ(value->data[c.length], 0);
  }
}

TEST(AllocateMemRegime, EmptyRangeGivesEmptyOwnedString) {
  BencEntity::AllocateMemRegime regime;
  std::unique_ptr<BencString> s(regime.MakeValue(nullptr, 0));
  ASSERT_TRUE(s);
  EXPECT_EQ(s->length, 0u);
  EXPECT_EQ(s->data[0], 0);
}

}  // namespace
}  // namespace ssio
