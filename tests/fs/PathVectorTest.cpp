/*
 * Checks how PathVector splits Windows path text into components and joins them back, and how it
 * compares, copies and reassigns them; TokenVector, the plain splitter, gets a test of its own.
 * One table of cases drives two parameterised tests, the first through the constructor and the
 * second through Assign on a vector that already holds a path. The expected text often differs
 * from the input, because doubled and trailing separators disappear and some forms give no
 * components at all.
 */
#include "fs/PathVector.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ssio {
namespace {

// One input with its expected split and its text after rendering. The label doubles as the test
// name suffix, so it must be unique and hold nothing but letters, digits and underscores.
struct ParseCase {
  const char* label;
  std::wstring text;
  std::vector<std::wstring> components;
  std::wstring rendered;
};

void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.label; }

class PathParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(PathParse, SplitsAndRenders) {
  const ParseCase& c = GetParam();
  PathVector path(c.text);
  EXPECT_EQ(std::vector<std::wstring>(path.begin(), path.end()), c.components);
  EXPECT_EQ(path.ToString(), c.rendered);
  EXPECT_EQ(path.Separator(), L'\\');
}

TEST_P(PathParse, AssignReplacesParsedFormsAndKeepsTheOthers) {
  const ParseCase& c = GetParam();
  PathVector path(L"D:\\old\\content");
  path.Assign(c.text);
  bool keeps = c.text.empty() || (c.components.empty() && c.text.compare(0, 4, L"\\\\?\\") == 0);
  if (keeps)
    EXPECT_EQ(path.ToString(), L"D:\\old\\content");
  else
    EXPECT_EQ(path.ToString(), c.rendered);
}

// Has to stay above kParseCases, which reads it during its own initialisation: objects at
// namespace scope in one source file are initialised in the order of their definitions.
const std::wstring kLongTail = [] {
  std::wstring text;
  for (int i = 0; i < 40; ++i) text += L"\\component" + std::to_wstring(i);
  return text;  // about 500 characters: longer than MAX_PATH
}();

// Appends the forty names that kLongTail contains to the given head, so the two loops must stay in
// step.
std::vector<std::wstring> LongTailComponents(std::vector<std::wstring> head) {
  for (int i = 0; i < 40; ++i) head.push_back(L"component" + std::to_wstring(i));
  return head;
}

// A UNC path keeps a lone backslash as its first component. Joining "\", "server" and "share" with
// backslashes then gives back the two leading ones: \\server\share. Three or more bare separators
// leave just that marker, while one or two leave nothing.
const ParseCase kParseCases[] = {
    {"drive", L"C:\\a\\b", {L"C:", L"a", L"b"}, L"C:\\a\\b"},
    {"drive_root", L"C:\\", {L"C:"}, L"C:"},
    {"doubled_and_trailing", L"C:\\a\\\\b\\", {L"C:", L"a", L"b"}, L"C:\\a\\b"},
    {"unc", L"\\\\server\\share\\x", {L"\\", L"server", L"share", L"x"}, L"\\\\server\\share\\x"},
    {"unc_trailing", L"\\\\server\\share\\\\", {L"\\", L"server", L"share"}, L"\\\\server\\share"},
    {"unc_marker_only", L"\\\\\\", {L"\\"}, L"\\"},
    {"long_drive", L"\\\\?\\C:\\a", {L"\\\\?\\C:", L"a"}, L"\\\\?\\C:\\a"},
    {"long_drive_only", L"\\\\?\\C:", {L"\\\\?\\C:"}, L"\\\\?\\C:"},
    {"long_drive_root", L"\\\\?\\C:\\", {L"\\\\?\\C:"}, L"\\\\?\\C:"},
    {"long_drive_doubled", L"\\\\?\\C:\\\\a\\\\b\\", {L"\\\\?\\C:", L"a", L"b"}, L"\\\\?\\C:\\a\\b"},
    // The character after the prefix is skipped without being looked at.
    {"long_drive_no_backslash", L"\\\\?\\C:xy", {L"\\\\?\\C:", L"y"}, L"\\\\?\\C:\\y"},
    {"long_unc", L"\\\\?\\UNC\\server\\share\\x", {L"\\\\?\\UNC", L"server", L"share", L"x"},
     L"\\\\?\\UNC\\server\\share\\x"},
    {"long_unc_too_short", L"\\\\?\\UNC\\a", {}, L""},
    {"volume", L"\\\\?\\Volume{0}\\x", {}, L""},
    {"long_prefix_short", L"\\\\?\\C", {L"\\", L"?", L"C"}, L"\\\\?\\C"},
    {"rooted_without_drive", L"\\a\\b", {L"a", L"b"}, L"a\\b"},
    {"forward_slashes", L"a/b", {L"a/b"}, L"a/b"},
    {"forward_slashes_drive", L"C:/a/b\\c", {L"C:/a/b", L"c"}, L"C:/a/b\\c"},
    {"relative", L"a\\b", {L"a", L"b"}, L"a\\b"},
    {"empty", L"", {}, L""},
    {"one_separator", L"\\", {}, L""},
    {"two_separators", L"\\\\", {}, L""},
    {"many_separators", std::wstring(300, L'\\'), {L"\\"}, L"\\"},
    {"longer_than_max_path", L"C:" + kLongTail, LongTailComponents({L"C:"}), L"C:" + kLongTail},
    {"long_drive_longer_than_max_path", L"\\\\?\\C:" + kLongTail, LongTailComponents({L"\\\\?\\C:"}),
     L"\\\\?\\C:" + kLongTail},
    {"unc_longer_than_max_path", L"\\\\s\\h" + kLongTail, LongTailComponents({L"\\", L"s", L"h"}),
     L"\\\\s\\h" + kLongTail},
    {"embedded_nul", std::wstring(L"a\0b\\c", 5), {std::wstring(L"a\0b", 3), L"c"}, std::wstring(L"a\0b\\c", 5)},
};

INSTANTIATE_TEST_SUITE_P(Forms, PathParse, ::testing::ValuesIn(kParseCases),
                         [](const ::testing::TestParamInfo<ParseCase>& info) { return info.param.label; });

TEST(PathVector, FreshVectorIsEmptyAndRendersEmpty) {
  PathVector path;
  EXPECT_TRUE(path.empty());
  EXPECT_EQ(path.ToString(), L"");
  EXPECT_FALSE(path.IsCanonical());
}

TEST(PathVector, EqualityIsExactAndCaseSensitive) {
  EXPECT_TRUE(PathVector(L"C:\\a\\b").Equals(PathVector(L"C:\\a\\\\b\\")));
  EXPECT_FALSE(PathVector(L"C:\\a\\b").Equals(PathVector(L"c:\\a\\b")));
  EXPECT_FALSE(PathVector(L"C:\\a\\b").Equals(PathVector(L"C:\\a")));
  EXPECT_FALSE(PathVector(L"C:\\a").Equals(PathVector(L"C:\\a\\b")));
  // The UNC marker counts as a component, so this compares three components with two.
  EXPECT_FALSE(PathVector(L"\\\\s\\h").Equals(PathVector(L"s\\h")));
  // Both sides have no components: the volume form is not parsed, and so equals an empty vector.
  EXPECT_TRUE(PathVector().Equals(PathVector(L"\\\\?\\Volume{1}")));
}

TEST(PathVector, CopyKeepsComponentsAndDropsTheLastOnRequest) {
  PathVector path(L"C:\\r\\.sync\\ID\\_TYPE");
  PathVector copy(path);
  ASSERT_EQ(copy.back(), L"_TYPE");
  // Dropping the last component of the copy must leave the source whole, so the two cannot share
  // storage.
  copy.pop_back();
  EXPECT_EQ(copy.ToString(), L"C:\\r\\.sync\\ID");
  EXPECT_EQ(path.ToString(), L"C:\\r\\.sync\\ID\\_TYPE");
}

TEST(TokenVector, AssignReplacesAndSkipsEmptyTokens) {
  TokenVector tokens(L"\\\\a\\\\b\\");
  EXPECT_EQ(std::vector<std::wstring>(tokens.begin(), tokens.end()), (std::vector<std::wstring>{L"a", L"b"}));
  tokens.Assign(L"x\\y\\z");
  EXPECT_EQ(std::vector<std::wstring>(tokens.begin(), tokens.end()),
            (std::vector<std::wstring>{L"x", L"y", L"z"}));
  tokens.Assign(L"");
  EXPECT_TRUE(tokens.empty());
}

TEST(PathVector, VeryLongTextsParseWithoutLimit) {
  std::wstring text = L"\\\\?\\C:";
  for (int i = 0; i < 3000; ++i) text += L"\\d";  // 32767-character paths and beyond
  // Trailing separators add no component, however many there are.
  text += std::wstring(5000, L'\\');
  PathVector path(text);
  // One component for the \\?\C: prefix plus 3000 named "d".
  EXPECT_EQ(path.size(), 3001u);
  EXPECT_EQ(path.ToString(), text.substr(0, text.size() - 5000));
}

}  // namespace
}  // namespace ssio
