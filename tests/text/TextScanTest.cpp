// %s and %S copy their text as they look for its terminator: every length,
// start alignment, precision and room must give what a separate length scan
// would, and no read may pass the terminator.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "FormatHelpers.h"

namespace ssio::test {
namespace {

std::wstring Letters(size_t count) {
  std::wstring text;
  for (size_t i = 0; i < count; ++i) text.push_back(static_cast<wchar_t>(L'a' + i % 26));
  return text;
}

// Lengths around the word step and around the 256-unit stack area of the
// wide entry points; starts at every unit of a word; with a literal before
// the text, so that the output side is shifted too.
TEST(TextScan, EveryLengthAndAlignmentComesOutWhole) {
  const size_t lengths[] = {0, 1, 2, 3, 4, 5, 15, 16, 17, 38, 60, 250, 254, 255, 256, 257, 300, 600};
  for (size_t length : lengths) {
    const std::wstring text = Letters(length);
    for (size_t start = 0; start < 4; ++start) {
      std::wstring storage(start, L'#');
      storage += text;
      const wchar_t* at = storage.c_str() + start;
      const std::string narrowStorage(storage.begin(), storage.end());
      const char* narrowAt = narrowStorage.c_str() + start;
      EXPECT_EQ(W(L"%s", at), text) << length << " at " << start;
      EXPECT_EQ(W(L"x%s|", at), L"x" + text + L"|") << length << " at " << start;
      EXPECT_EQ(W(L"%S", narrowAt), text) << length << " at " << start;
      EXPECT_EQ(W(L"%.17s", at), text.substr(0, 17)) << length << " at " << start;
      EXPECT_EQ(W(L"%.255s", at), text.substr(0, 255)) << length << " at " << start;
      EXPECT_EQ(W(L"%1s", at), text) << length << " at " << start;
      const std::string narrowText(text.begin(), text.end());
      EXPECT_EQ(N("%s", narrowAt), narrowText) << length << " at " << start;
      EXPECT_EQ(N("y%.5s|", narrowAt), "y" + narrowText.substr(0, 5) + "|") << length << " at " << start;
    }
  }
}

TEST(TextScan, TextIsCutAtTheRoomOfAFixedBuffer) {
  const struct {
    const char* format;
    const char* first;
    const char* second;
    const char* expected;
  } cases[] = {
      {"%s", "abcdefgh", "", "abcde"},
      {"ab%s", "cdefgh", "", "abcde"},
      {"abcde%s", "fgh", "", "abcde"},
      {"%s%s", "abc", "defg", "abcde"},
      {"%.2s%s", "abc", "defg", "abdef"},
  };
  for (const auto& c : cases) {
    char buffer[6];
    EXPECT_EQ(FormatToBuffer(buffer, sizeof buffer, c.format, c.first, c.second), std::strlen(c.expected)) << c.format;
    EXPECT_STREQ(buffer, c.expected) << c.format;
  }
}

// A text whose terminator is the last unit before a page that may not be
// read, at each alignment of its start: the scan ends without touching it.
TEST(TextScan, NothingPastTheTerminatorIsRead) {
  SYSTEM_INFO system;
  GetSystemInfo(&system);
  const size_t page = system.dwPageSize;
  char* block = static_cast<char*>(VirtualAlloc(nullptr, 2 * page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
  ASSERT_NE(block, nullptr);
  DWORD old = 0;
  ASSERT_TRUE(VirtualProtect(block + page, page, PAGE_NOACCESS, &old));
  for (size_t length : {0u, 1u, 2u, 3u, 7u, 40u}) {
    for (size_t shift = 0; shift < 2; ++shift) {
      // Wide: the terminator's last byte is the page's last byte, or one before.
      wchar_t* end = reinterpret_cast<wchar_t*>(block + page - sizeof(wchar_t) - 2 * shift);
      wchar_t* start = end - length;
      for (size_t i = 0; i < length; ++i) start[i] = static_cast<wchar_t>(L'k' + i % 10);
      *end = 0;
      EXPECT_EQ(W(L"%s", start).size(), length) << length << " shift " << shift;
      EXPECT_EQ(W(L"%.100s", start).size(), length) << length << " shift " << shift;
      char* narrowEnd = block + page - 1 - shift;
      char* narrowStart = narrowEnd - length;
      for (size_t i = 0; i < length; ++i) narrowStart[i] = static_cast<char>('k' + i % 10);
      *narrowEnd = 0;
      EXPECT_EQ(W(L"%S", narrowStart).size(), length) << length << " shift " << shift;
      EXPECT_EQ(N("%s", narrowStart).size(), length) << length << " shift " << shift;
    }
  }
  VirtualFree(block, 0, MEM_RELEASE);
}

}  // namespace
}  // namespace ssio::test
