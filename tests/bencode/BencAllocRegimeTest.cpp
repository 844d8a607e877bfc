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
    EXPECT_EQ(s->capacity, 16u);
    EXPECT_EQ(s->data[s->length], 0);
  }
  input[0] = 'X';
  EXPECT_EQ(std::string(reinterpret_cast<char*>(key->data)), "key");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(value->data), value->length), std::string("key\0v", 5));
  EXPECT_FALSE(regime.KeepIntegerText());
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
