// Paths put together on the stack, and on the heap once they outgrow it.
#include <gtest/gtest.h>

#include <string>

#include "overlay/StackPath.h"

namespace ssio {
namespace {

// Builds text with Assign, Append and Truncate and checks that it stays whole and terminated, both
// in the built-in buffer and after the move to the heap.
TEST(StackPath, PiecesMakeOneTerminatedText) {
  StackPath path;
  EXPECT_STREQ(path.c_str(), L"");
  // The length counts, not the terminator: four characters take C:\S and leave \docs out.
  ASSERT_TRUE(path.Assign(L"C:\\S\\docs", 4));
  ASSERT_TRUE(path.Append(L"\\.sync\\ID"));
  EXPECT_STREQ(path.c_str(), L"C:\\S\\.sync\\ID");
  EXPECT_EQ(path.size(), 13u);
  path.Truncate(4);
  EXPECT_STREQ(path.c_str(), L"C:\\S");
  path.Truncate(10);
  EXPECT_STREQ(path.c_str(), L"C:\\S") << "cutting to more than its length keeps the text";
  EXPECT_FALSE(path.OnHeap());
}

TEST(StackPath, MaxPathWithTheLongestSuffixStaysOnTheStack) {
  const std::wstring longest(MAX_PATH, L'a');
  StackPath path;
  ASSERT_TRUE(path.Assign(longest.c_str(), longest.size()));
  // 260 characters and a suffix of 15 make 275, plus the terminator.
  ASSERT_TRUE(path.Append(L"\\.sync\\ID:_TYPE"));
  EXPECT_FALSE(path.OnHeap());
  EXPECT_EQ(std::wstring(path.c_str()), longest + L"\\.sync\\ID:_TYPE");
}

TEST(StackPath, LongerPathsMoveToTheHeapWhole) {
  const std::wstring head(200, L'h');
  const std::wstring tail(40000, L't');
  StackPath path;
  ASSERT_TRUE(path.Assign(head.c_str(), head.size()));
  // The first 200 characters are already stored when this outgrows the buffer, so they must be
  // carried over.
  ASSERT_TRUE(path.Append(tail.c_str(), tail.size()));
  EXPECT_TRUE(path.OnHeap());
  EXPECT_EQ(std::wstring(path.c_str()), head + tail);
  ASSERT_TRUE(path.Assign(L"x", 1));
  EXPECT_STREQ(path.c_str(), L"x");
}

}  // namespace
}  // namespace ssio
