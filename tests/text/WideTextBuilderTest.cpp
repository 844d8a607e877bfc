// A wide text built by several calls: the pieces come out in order whether
// the text stays in the builder's own area or outgrows it, and the
// formatting calls stop at the limit while plain text may pass it.
#include <gtest/gtest.h>

#include <string>

#include "text/strfmt.h"

namespace ssio::test {
namespace {

std::wstring TextOf(const WideTextBuilder& builder) {
  return builder.Failed() ? L"<failed>" : std::wstring(builder.Data(), builder.Length());
}

TEST(WideTextBuilder, PiecesComeOutInOrderInsideAndPastTheArea) {
  // Each row: the length of the first formatted text and of the plain text
  // after it; the area holds 256 units.
  const struct {
    size_t formatted;
    size_t plain;
  } cases[] = {{0, 0}, {10, 2}, {250, 2}, {253, 2}, {254, 2}, {255, 2}, {256, 0}, {40, 300}, {300, 2}, {1000, 1000}};
  for (const auto& c : cases) {
    const std::wstring head(c.formatted, L'f');
    const std::wstring tail(c.plain, L'p');
    WideTextBuilder builder;
    builder.AppendFormat(L"%S (%s) ", "stamp", L"tag");
    builder.AppendFormat(L"%s", head.c_str());
    builder.AppendText(tail.c_str(), static_cast<uint32_t>(tail.size()));
    builder.AppendFormat(L"|%d", 7);
    EXPECT_EQ(TextOf(builder), L"stamp (tag) " + head + tail + L"|7") << c.formatted << "+" << c.plain;
  }
}

TEST(WideTextBuilder, FormattingStopsAtTheLimitPlainTextDoesNot) {
  const std::wstring huge(kWideFormatLimit + 10, L'h');
  WideTextBuilder builder;
  builder.AppendFormat(L"ab");
  builder.AppendFormat(L"%s", huge.c_str());
  EXPECT_EQ(builder.Length(), kWideFormatLimit);
  builder.AppendFormat(L"more");
  EXPECT_EQ(builder.Length(), kWideFormatLimit);
  builder.AppendText(L"\r\n", 2);
  const std::wstring text = TextOf(builder);
  ASSERT_EQ(text.size(), kWideFormatLimit + 2);
  EXPECT_EQ(text.substr(0, 3), L"abh");
  EXPECT_EQ(text.substr(text.size() - 3), L"h\r\n");
}

TEST(WideTextBuilder, EmptyAndNullFormatsAddNothing) {
  WideTextBuilder builder;
  EXPECT_EQ(builder.Length(), 0u);
  EXPECT_FALSE(builder.Failed());
  builder.AppendFormat(nullptr);
  builder.AppendFormat(L"");
  builder.AppendText(L"", 0);
  EXPECT_EQ(TextOf(builder), L"");
}

}  // namespace
}  // namespace ssio::test
