// The table of late answers: exact questions, a short life, a bound.
#include <gtest/gtest.h>

#include <string>

#include "remote/LateAnswers.h"

namespace ssio::test {
namespace {

// Exercises the LateAnswers table by itself, with times passed in as plain numbers, so expiry is
// checked without any waiting. Put files an answer under handler, path and LUID together with its
// time. Find takes the same key plus the current time and a keep time, and hands back the answer
// and its time through its last two arguments. Each test builds its own table, so no entries carry
// over between them.
constexpr LUID kProcess = {0, 0};

TEST(LateAnswers, AnswersTheSameHandlerAndPathUntilItsTimeIsUp) {
  LateAnswers table;
  table.Put(OverlayHandler::kDone, L"\\\\srv\\share\\a.txt", kProcess, true, 1000);
  table.Put(OverlayHandler::kReadWrite, L"\\\\srv\\share\\a.txt", kProcess, false, 1000);
  uint64_t at = 0;
  bool claimed = false;
  // Put at 1000, the answer is now kKeepMs - 1 old, the last moment it is served; at an age of
  // exactly kKeepMs, checked at the end, it is gone.
  EXPECT_TRUE(table.Find(OverlayHandler::kDone, L"\\\\srv\\share\\a.txt", kProcess, 1000 + LateAnswers::kKeepMs - 1, LateAnswers::kKeepMs, claimed, at));
  EXPECT_TRUE(claimed);
  EXPECT_TRUE(table.Find(OverlayHandler::kReadWrite, L"\\\\srv\\share\\a.txt", kProcess, 1001, LateAnswers::kKeepMs, claimed, at));
  EXPECT_FALSE(claimed);
  EXPECT_FALSE(table.Find(OverlayHandler::kReadOnly, L"\\\\srv\\share\\a.txt", kProcess, 1001, LateAnswers::kKeepMs, claimed, at)) << "another handler";
  // Only the case of one letter differs: paths are matched exactly, not the way Windows usually
  // compares file names.
  EXPECT_FALSE(table.Find(OverlayHandler::kDone, L"\\\\srv\\share\\A.txt", kProcess, 1001, LateAnswers::kKeepMs, claimed, at)) << "another text";
  EXPECT_FALSE(table.Find(OverlayHandler::kDone, L"\\\\srv\\share\\a.txt", kProcess, 1000 + LateAnswers::kKeepMs, LateAnswers::kKeepMs, claimed, at))
      << "expired";
}

TEST(LateAnswers, ANewerAnswerReplacesTheOldOne) {
  LateAnswers table;
  table.Put(OverlayHandler::kDone, L"\\\\srv\\share\\a.txt", kProcess, true, 0);
  table.Put(OverlayHandler::kDone, L"\\\\srv\\share\\a.txt", kProcess, false, 10);
  uint64_t at = 0;
  // Starts as true so that the false expected below can only have been written by Find.
  bool claimed = true;
  ASSERT_TRUE(table.Find(OverlayHandler::kDone, L"\\\\srv\\share\\a.txt", kProcess, 20, LateAnswers::kKeepMs, claimed, at));
  EXPECT_FALSE(claimed);
  EXPECT_EQ(table.Size(), 1u);
}

TEST(LateAnswers, TheOldestMakesRoomWhenFull) {
  LateAnswers table;
  // Runs one past the bound, with rising times, so entry 0 is the oldest when the last Put needs
  // room.
  for (size_t i = 0; i <= LateAnswers::kMaxAnswers; ++i)
    table.Put(OverlayHandler::kDone, (L"\\\\srv\\share\\" + std::to_wstring(i)).c_str(), kProcess, true, 100 + i);
  EXPECT_EQ(table.Size(), LateAnswers::kMaxAnswers);
  // Entry 1, put at 101, is kMaxAnswers old by now, so its hit below also needs kKeepMs to be
  // larger than kMaxAnswers.
  const uint64_t now = 100 + LateAnswers::kMaxAnswers + 1;
  uint64_t at = 0;
  bool claimed = false;
  EXPECT_FALSE(table.Find(OverlayHandler::kDone, L"\\\\srv\\share\\0", kProcess, now, LateAnswers::kKeepMs, claimed, at)) << "the oldest went";
  EXPECT_TRUE(table.Find(OverlayHandler::kDone, L"\\\\srv\\share\\1", kProcess, now, LateAnswers::kKeepMs, claimed, at));
  EXPECT_TRUE(table.Find(OverlayHandler::kDone,
                         (L"\\\\srv\\share\\" + std::to_wstring(LateAnswers::kMaxAnswers)).c_str(), kProcess, now, LateAnswers::kKeepMs, claimed, at));
}

// Two identities asking about the same item get their own answers: what
// one may see says nothing about what another may.
TEST(LateAnswers, EachLogonSessionHasItsOwn) {
  LateAnswers table;
  const LUID other = {0x1234, 0};
  table.Put(OverlayHandler::kDone, L"\\\\srv\\share\\a.txt", kProcess, true, 0);
  uint64_t at = 0;
  bool claimed = false;
  EXPECT_FALSE(table.Find(OverlayHandler::kDone, L"\\\\srv\\share\\a.txt", other, 1, LateAnswers::kKeepMs, claimed, at));
  // Must add a second entry, not replace the first: kProcess still gets true with time 0
  // afterwards, not false with time 5.
  table.Put(OverlayHandler::kDone, L"\\\\srv\\share\\a.txt", other, false, 5);
  ASSERT_TRUE(table.Find(OverlayHandler::kDone, L"\\\\srv\\share\\a.txt", kProcess, 6, LateAnswers::kKeepMs, claimed, at));
  EXPECT_TRUE(claimed);
  EXPECT_EQ(at, 0u);
  ASSERT_TRUE(table.Find(OverlayHandler::kDone, L"\\\\srv\\share\\a.txt", other, 6, LateAnswers::kKeepMs, claimed, at));
  EXPECT_FALSE(claimed);
}

// While its share is slow, what came back is served longer.
TEST(LateAnswers, TheKeepTimeIsTheCallersToSay) {
  LateAnswers table;
  table.Put(OverlayHandler::kReadWrite, L"\\\\srv\\share\\RW", kProcess, true, 0);
  uint64_t at = 0;
  bool claimed = false;
  EXPECT_FALSE(table.Find(OverlayHandler::kReadWrite, L"\\\\srv\\share\\RW", kProcess, LateAnswers::kKeepMs,
                          LateAnswers::kKeepMs, claimed, at));
  // Same entry and same moment as the miss above, so a Find that misses on age must leave the
  // entry in place for a caller with a longer keep time.
  EXPECT_TRUE(table.Find(OverlayHandler::kReadWrite, L"\\\\srv\\share\\RW", kProcess, LateAnswers::kKeepMs,
                         LateAnswers::kKeepWhileSlowMs, claimed, at));
}

}  // namespace
}  // namespace ssio::test
