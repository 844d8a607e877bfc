// %s and %S copy their text as they look for its terminator: every length,
// start alignment, precision and room must give what a separate length scan
// would, and no read may pass the terminator.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "FormatHelpers.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace ssio::test {
namespace {

// Two pages, the second of which may not be touched.
class GuardedPage {
 public:
  GuardedPage() {
#ifdef _WIN32
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    m_size = system.dwPageSize;
    m_block = static_cast<char*>(VirtualAlloc(nullptr, 2 * m_size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    DWORD old = 0;
    if (m_block != nullptr && !VirtualProtect(m_block + m_size, m_size, PAGE_NOACCESS, &old)) Free();
#else
    m_size = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    void* block = mmap(nullptr, 2 * m_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    m_block = block == MAP_FAILED ? nullptr : static_cast<char*>(block);
    if (m_block != nullptr && mprotect(m_block + m_size, m_size, PROT_NONE) != 0) Free();
#endif
  }
  ~GuardedPage() { Free(); }
  GuardedPage(const GuardedPage&) = delete;
  GuardedPage& operator=(const GuardedPage&) = delete;

  char* Block() const { return m_block; }
  size_t Size() const { return m_size; }

 private:
  void Free() {
    if (m_block == nullptr) return;
#ifdef _WIN32
    VirtualFree(m_block, 0, MEM_RELEASE);
#else
    munmap(m_block, 2 * m_size);
#endif
    m_block = nullptr;
  }
  char* m_block = nullptr;
  size_t m_size = 0;
};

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
  GuardedPage guarded;
  char* block = guarded.Block();
  ASSERT_NE(block, nullptr);
  const size_t page = guarded.Size();
  for (size_t length : {0u, 1u, 2u, 3u, 7u, 40u}) {
    for (size_t shift = 0; shift < 2; ++shift) {
      // Wide: the terminator is the page's last unit, or the one before.
      wchar_t* end = reinterpret_cast<wchar_t*>(block + page - sizeof(wchar_t) - sizeof(wchar_t) * shift);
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
}

}  // namespace
}  // namespace ssio::test
