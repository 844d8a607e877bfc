// What the growable wide sink adds to the contract every sink keeps
// (FormatSinkContractTest.cpp): the wide limit, reached by a run too.
#include <gtest/gtest.h>

#include "text/FormatSink.h"

namespace ssio::test {
namespace {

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

}  // namespace
}  // namespace ssio::test
