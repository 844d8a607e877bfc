#include <gtest/gtest.h>

#include "text/FormatSink.h"

namespace ssio::test {
namespace {

TEST(GrowableWideSink, WidensBytesByZeroExtension) {
  GrowableBuffer buffer;
  FormatSink sink = MakeGrowableWideSink(buffer);
  DeliverNarrow(sink, "A\xE9\xFF", 3);
  const wchar_t units[] = {0x20AC, 0x0062};
  DeliverWide(sink, units, 2);
  FinishGrowableWideSink(sink);
  EXPECT_EQ(sink.written, 5u);
  ASSERT_EQ(buffer.length, 6u);  // the terminator is not counted in written
  const wchar_t* text = static_cast<const wchar_t*>(buffer.data);
  EXPECT_EQ(text[0], L'A');
  EXPECT_EQ(text[1], static_cast<wchar_t>(0xE9));
  EXPECT_EQ(text[2], static_cast<wchar_t>(0xFF));
  EXPECT_EQ(text[3], static_cast<wchar_t>(0x20AC));
  EXPECT_EQ(text[4], L'b');
  EXPECT_EQ(text[5], 0);
}

TEST(GrowableWideSink, StopsAtTheWideLimit) {
  GrowableBuffer buffer;
  FormatSink sink = MakeGrowableWideSink(buffer);
  EXPECT_EQ(sink.limit, 1048576u);
  sink.written = sink.limit - 2;  // as if most of the text were out already
  DeliverNarrow(sink, "abc", 3);
  DeliverRun(sink, ' ', 100);
  FinishGrowableWideSink(sink);
  EXPECT_EQ(sink.written, sink.limit);
  ASSERT_EQ(buffer.length, 3u);
  EXPECT_EQ(static_cast<const wchar_t*>(buffer.data)[1], L'b');
}

TEST(GrowableWideSink, EmptyTextIsJustTheTerminator) {
  GrowableBuffer buffer;
  FormatSink sink = MakeGrowableWideSink(buffer);
  FinishGrowableWideSink(sink);
  ASSERT_EQ(buffer.length, 1u);
  EXPECT_EQ(static_cast<const wchar_t*>(buffer.data)[0], 0);
}

}  // namespace
}  // namespace ssio::test
