// The table of late answers: exact questions, a short life, a bound.
#include <gtest/gtest.h>

#include <string>

#include "overlay/LateAnswers.h"

namespace ssio::test {
namespace {

// Time is passed in as a number, so expiry is tested without sleeping. An answer put at 1000 is
// still found at 1000 + kKeepMs - 1 and is gone at exactly 1000 + kKeepMs.
TEST(LateAnswers, AnswersTheSameHandlerAndPathUntilItsTimeIsUp) {
  LateAnswers table;
  table.Put(OverlayHandler::kDone, L"\\\\srv\\share\\a.txt", true, 1000);
  table.Put(OverlayHandler::kReadWrite, L"\\\\srv\\share\\a.txt", false, 1000);
  // Starts opposite to the first stored answer, so the check passes only if Find writes the value.
  bool claimed = false;
  EXPECT_TRUE(table.Find(OverlayHandler::kDone, L"\\\\srv\\share\\a.txt", 1000 + LateAnswers::kKeepMs - 1, claimed));
  EXPECT_TRUE(claimed);
  EXPECT_TRUE(table.Find(OverlayHandler::kReadWrite, L"\\\\srv\\share\\a.txt", 1001, claimed));
  EXPECT_FALSE(claimed);
  EXPECT_FALSE(table.Find(OverlayHandler::kReadOnly, L"\\\\srv\\share\\a.txt", 1001, claimed)) << "another handler";
  EXPECT_FALSE(table.Find(OverlayHandler::kDone, L"\\\\srv\\share\\A.txt", 1001, claimed)) << "another text";
  EXPECT_FALSE(table.Find(OverlayHandler::kDone, L"\\\\srv\\share\\a.txt", 1000 + LateAnswers::kKeepMs, claimed))
      << "expired";
}

TEST(LateAnswers, ANewerAnswerReplacesTheOldOne) {
  LateAnswers table;
  table.Put(OverlayHandler::kDone, L"\\\\srv\\share\\a.txt", true, 0);
  table.Put(OverlayHandler::kDone, L"\\\\srv\\share\\a.txt", false, 10);
  // Starts true so that only a false written by Find, from the second Put, can pass.
  bool claimed = true;
  ASSERT_TRUE(table.Find(OverlayHandler::kDone, L"\\\\srv\\share\\a.txt", 20, claimed));
  EXPECT_FALSE(claimed);
  EXPECT_EQ(table.Size(), 1u);
}

TEST(LateAnswers, TheOldestMakesRoomWhenFull) {
  LateAnswers table;
  // The <= makes one Put more than the table holds: entries 0 to kMaxAnswers, stamped 100 upwards,
  // so entry 0 is the oldest.
  for (size_t i = 0; i <= LateAnswers::kMaxAnswers; ++i)
    table.Put(OverlayHandler::kDone, (L"\\\\srv\\share\\" + std::to_wstring(i)).c_str(), true, 100 + i);
  EXPECT_EQ(table.Size(), LateAnswers::kMaxAnswers);
  // Entry 1, stamped 101, is kMaxAnswers ms old here. That age must stay below kKeepMs, or expiry
  // would be mistaken for removal by the bound.
  const uint64_t now = 100 + LateAnswers::kMaxAnswers + 1;
  bool claimed = false;
  EXPECT_FALSE(table.Find(OverlayHandler::kDone, L"\\\\srv\\share\\0", now, claimed)) << "the oldest went";
  EXPECT_TRUE(table.Find(OverlayHandler::kDone, L"\\\\srv\\share\\1", now, claimed));
  EXPECT_TRUE(table.Find(OverlayHandler::kDone,
                         (L"\\\\srv\\share\\" + std::to_wstring(LateAnswers::kMaxAnswers)).c_str(), now, claimed));
}

}  // namespace
}  // namespace ssio::test
