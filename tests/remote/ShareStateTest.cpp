// The bookkeeping of shares that stop answering or answer late, on times
// given by the test: one mark per episode, the probe at once and then
// backing off, the slow state and its end, and the table's bound.
#include <gtest/gtest.h>

#include <cwchar>
#include <string>

#include "remote/ShareState.h"

namespace ssio::test {
namespace {

constexpr LUID kProcess = {0, 0};

ShareName Name(const wchar_t* text) {
  ShareName name = {};
  name.length = wcslen(text);
  wmemcpy(name.text, text, name.length + 1);
  return name;
}

TEST(ShareTable, FindsAShareWithoutRegardToCasePerSession) {
  ShareTable table;
  ShareEntry* first = table.Find(Name(L"\\\\srv\\share"), kProcess, 0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(table.Find(Name(L"\\\\SRV\\Share"), kProcess, 1), first);
  EXPECT_NE(table.Find(Name(L"\\\\srv\\other"), kProcess, 2), first);
  EXPECT_NE(table.Find(Name(L"\\\\srv\\share"), LUID{7, 0}, 3), first) << "another logon session's";
  EXPECT_EQ(table.Existing(Name(L"\\\\srv\\third"), kProcess), nullptr);
}

TEST(ShareTable, TheFirstTimeOutMarksTheShareOncePerEpisodeAndProbesAtOnce) {
  ShareTable table;
  ShareEntry& share = *table.Find(Name(L"\\\\srv\\share"), kProcess, 0);
  EXPECT_TRUE(ShareTable::TimedOut(share, 1000));
  EXPECT_FALSE(ShareTable::TimedOut(share, 1200)) << "already marked: no second log line";
  EXPECT_TRUE(share.unresponsive);
  EXPECT_EQ(share.sinceMs, 1000u);
  EXPECT_TRUE(ShareTable::StartProbeIfDue(share, 1000));
}

TEST(ShareTable, OneProbeAtATimeBackingOffWhileTheRootGivesNoAnswer) {
  ShareTable table;
  ShareEntry& share = *table.Find(Name(L"\\\\srv\\share"), kProcess, 0);
  EXPECT_FALSE(ShareTable::StartProbeIfDue(share, 0)) << "a share that answers is not probed";
  ShareTable::TimedOut(share, 0);
  uint64_t now = 0;
  const uint32_t expected[] = {0, 5000, 10000, 20000, 40000, 60000, 60000};
  for (uint32_t gap : expected) {
    SCOPED_TRACE(gap);
    uint64_t due = 0;
    ASSERT_TRUE(table.NextProbe(due));
    EXPECT_EQ(due, now + gap);
    if (gap > 0) {
      EXPECT_FALSE(ShareTable::StartProbeIfDue(share, due - 1)) << "not before it is due";
    }
    now = due;
    ASSERT_TRUE(ShareTable::StartProbeIfDue(share, now));
    EXPECT_FALSE(ShareTable::StartProbeIfDue(share, now + 100000)) << "one probe in flight, however long it takes";
    EXPECT_FALSE(table.NextProbe(due)) << "nothing further due while it is out";
    EXPECT_FALSE(ShareTable::ProbeDone(share, false, now));
    EXPECT_TRUE(share.unresponsive);
  }
  ASSERT_TRUE(ShareTable::StartProbeIfDue(share, now + 60000));
  EXPECT_TRUE(ShareTable::ProbeDone(share, true, now + 60100)) << "the episode ends";
  EXPECT_FALSE(share.unresponsive);
  EXPECT_FALSE(share.probeInFlight);
  EXPECT_EQ(share.rootAnsweredMs, now + 60100);
  // The next episode starts from the first back-off again.
  ASSERT_TRUE(ShareTable::TimedOut(share, 200000));
  ASSERT_TRUE(ShareTable::StartProbeIfDue(share, 200000));
  ShareTable::ProbeDone(share, false, 200000);
  EXPECT_EQ(share.nextProbeMs, 200000u + kFirstProbeBackOffMs);
}

// A share whose calls come back late answers: it is slow, is not marked
// again by a time-out while it is, and recovers after calls in time. A call
// that waited out the share's absence says nothing about its speed, but a
// share that runs out of time again soon after answering again is slow.
TEST(ShareTable, LateAnswersAndRepeatedTimeOutsMakeTheShareSlow) {
  ShareTable table;
  ShareEntry& share = *table.Find(Name(L"\\\\srv\\share"), kProcess, 0);
  ASSERT_TRUE(ShareTable::TimedOut(share, 100));
  EXPECT_TRUE(ShareTable::CallReturned(share, true, 900)) << "the share is back: the episode ends";
  EXPECT_FALSE(share.unresponsive);
  EXPECT_FALSE(share.Slow(901)) << "the call waited out the absence";
  EXPECT_FALSE(ShareTable::TimedOut(share, 1000)) << "out of time again, so soon: slow, not dead";
  EXPECT_TRUE(share.Slow(1001));
  EXPECT_FALSE(share.unresponsive);
  for (int i = 0; i < kFastRunsToRecover - 1; ++i) EXPECT_FALSE(ShareTable::CallReturned(share, false, 1100 + i));
  EXPECT_TRUE(share.Slow(1200));
  ShareTable::CallReturned(share, false, 1300);
  EXPECT_FALSE(share.Slow(1301)) << kFastRunsToRecover << " calls in time in a row";
  ShareTable::CallReturned(share, true, 2000);
  EXPECT_TRUE(share.Slow(2001)) << "a late answer while it was taken to answer";
  EXPECT_FALSE(share.Slow(2000 + kSlowShareMs)) << "and it ends by itself";
  ASSERT_TRUE(ShareTable::TimedOut(share, 2000 + 2 * kSlowShareMs)) << "long after: a new episode";
}

TEST(ShareTable, ReusesOnlyIdleSharesThatAnswer) {
  ShareTable table;
  for (size_t i = 0; i < ShareTable::kMaxShares; ++i) {
    ShareEntry* entry = table.Find(Name((L"\\\\srv\\s" + std::to_wstring(i)).c_str()), kProcess, i);
    ASSERT_NE(entry, nullptr);
    if (i == 0) ShareTable::TimedOut(*entry, i);  // the oldest does not answer
    else if (i == 1) entry->jobs = 1;             // the next has a call of ours
    else if (i == 2) ShareTable::CallReturned(*entry, true, i);  // and this one is slow
  }
  ShareEntry* reused = table.Find(Name(L"\\\\srv\\new"), kProcess, 100);
  ASSERT_NE(reused, nullptr);
  EXPECT_NE(table.Existing(Name(L"\\\\srv\\s0"), kProcess), nullptr) << "an unresponsive share is kept";
  EXPECT_NE(table.Existing(Name(L"\\\\srv\\s1"), kProcess), nullptr) << "a share in use is kept";
  EXPECT_NE(table.Existing(Name(L"\\\\srv\\s2"), kProcess), nullptr) << "a slow share is kept";
  EXPECT_EQ(table.Existing(Name(L"\\\\srv\\s3"), kProcess), nullptr) << "the least recently used idle one made room";

  for (ShareEntry& entry : table) ShareTable::TimedOut(entry, 200);
  EXPECT_EQ(table.Find(Name(L"\\\\srv\\one-too-many"), kProcess, 300), nullptr) << "full of shares that do not answer";
}

}  // namespace
}  // namespace ssio::test
