#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "text/FormatSink.h"

namespace ssio::test {
namespace {

TEST(FixedNarrowSink, KeepsTheLowByteOfWideUnits) {
  char buffer[16];
  std::memset(buffer, 'x', sizeof buffer);
  FormatSink sink = MakeFixedNarrowSink(buffer, sizeof buffer);
  const wchar_t units[] = {0x0141, 0xFF42, 0x0043};
  DeliverWide(sink, units, 3);
  DeliverNarrow(sink, "de", 2);
  FinishFixedNarrowSink(sink);
  EXPECT_EQ(sink.written, 5u);
  EXPECT_STREQ(buffer, "ABCde");
}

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
