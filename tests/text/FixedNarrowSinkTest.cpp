// What the fixed narrow sink adds to the contract every sink keeps
// (FormatSinkContractTest.cpp): its limit is the size less the NUL.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "text/FormatSink.h"

namespace ssio::test {
namespace {

TEST(FixedNarrowSink, TakesSizeMinusOneAndTerminatesAfterThem) {
  char buffer[8];
  std::memset(buffer, 'x', sizeof buffer);
  FormatSink sink = MakeFixedNarrowSink(buffer, 5);
  EXPECT_EQ(sink.limit, 4u);
  DeliverNarrow(sink, "abcdefgh", 8);
  DeliverNarrow(sink, "more", 4);
  FinishFixedNarrowSink(sink);
  EXPECT_EQ(sink.written, 4u);
  EXPECT_EQ(std::string(buffer, 8), std::string("abcd\0xxx", 8));
}

TEST(FixedNarrowSink, SizeZeroTouchesNothing) {
  char buffer[2] = {'x', 'x'};
  FormatSink sink = MakeFixedNarrowSink(buffer, 0);
  DeliverNarrow(sink, "a", 1);
  EXPECT_EQ(sink.written, 0u);
  EXPECT_EQ(buffer[0], 'x');
}

}  // namespace
}  // namespace ssio::test
