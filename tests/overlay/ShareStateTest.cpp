// The bookkeeping of shares that stop answering, on times given by the
// test: one mark per episode, one probe in flight, the back-off, and the
// table's bound.
#include <gtest/gtest.h>

#include <cwchar>
#include <string>

#include "overlay/ShareState.h"

namespace ssio::test {
namespace {

// Walks ShareTable entries through their life with times passed in as plain numbers, so no clock
// or network is involved. Find returns a share's entry and makes one if needed; TimedOut opens an
// episode, StartProbeIfDue claims the single probe, and ProbeDone either ends the episode or sets
// the next wait. Name builds the keys and does not check length, so its literals must fit the text
// array.
ShareName Name(const wchar_t* text) {
  ShareName name = {};
  name.length = wcslen(text);
  wmemcpy(name.text, text, name.length + 1);
  return name;
}

TEST(ShareTable, FindsAShareWithoutRegardToCase) {
  ShareTable table;
  ShareEntry* first = table.Find(Name(L"\\\\srv\\share"), 0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(table.Find(Name(L"\\\\SRV\\Share"), 1), first);
  EXPECT_NE(table.Find(Name(L"\\\\srv\\other"), 2), first);
  // Existing looks up without adding, unlike Find.
  EXPECT_EQ(table.Existing(Name(L"\\\\srv\\third")), nullptr);
}

TEST(ShareTable, TheFirstTimeOutMarksTheShareOncePerEpisode) {
  ShareTable table;
  ShareEntry& share = *table.Find(Name(L"\\\\srv\\share"), 0);
  EXPECT_TRUE(ShareTable::TimedOut(share, 1000));
  EXPECT_FALSE(ShareTable::TimedOut(share, 1200)) << "already marked: no second log line";
  EXPECT_TRUE(share.unresponsive);
  // The second time-out at 1200 moved neither the start of the episode nor the probe time.
  EXPECT_EQ(share.sinceMs, 1000u);
  EXPECT_EQ(share.nextProbeMs, 1000u + kFirstProbeMs);
}

TEST(ShareTable, OneProbeAtATimeBackingOffUntilOneAnswers) {
  ShareTable table;
  ShareEntry& share = *table.Find(Name(L"\\\\srv\\share"), 0);
  EXPECT_FALSE(ShareTable::StartProbeIfDue(share, 0)) << "a share that answers is not probed";
  ShareTable::TimedOut(share, 0);
  uint64_t now = 0;
  // The wait doubles from 5000 and is capped: after 40000 it would be 80000, but stays at 60000.
  const uint32_t expected[] = {5000, 10000, 20000, 40000, 60000, 60000};
  for (uint32_t gap : expected) {
    SCOPED_TRACE(gap);
    uint64_t due = 0;
    ASSERT_TRUE(table.NextProbe(due));
    // The wait counts from the end of the failed probe: one that fails at 5000 makes the next due
    // at 15000.
    EXPECT_EQ(due, now + gap);
    EXPECT_FALSE(ShareTable::StartProbeIfDue(share, due - 1)) << "not before it is due";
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
  // The next episode starts from the first back-off again.
  ASSERT_TRUE(ShareTable::TimedOut(share, 200000));
  EXPECT_EQ(share.nextProbeMs, 200000u + kFirstProbeMs);
}

TEST(ShareTable, ReusesOnlyIdleSharesThatAnswer) {
  ShareTable table;
  for (size_t i = 0; i < ShareTable::kMaxShares; ++i) {
    // The index doubles as the time of use, so s0 is the oldest. With s0 unresponsive and s1 busy,
    // s2 is the oldest entry that may be given up.
    ShareEntry* entry = table.Find(Name((L"\\\\srv\\s" + std::to_wstring(i)).c_str()), i);
    ASSERT_NE(entry, nullptr);
    if (i == 0) ShareTable::TimedOut(*entry, i);  // the oldest does not answer
    else if (i == 1) entry->jobs = 1;             // the next has a call of ours
  }
  ShareEntry* reused = table.Find(Name(L"\\\\srv\\new"), 100);
  ASSERT_NE(reused, nullptr);
  EXPECT_NE(table.Existing(Name(L"\\\\srv\\s0")), nullptr) << "an unresponsive share is kept";
  EXPECT_NE(table.Existing(Name(L"\\\\srv\\s1")), nullptr) << "a share in use is kept";
  EXPECT_EQ(table.Existing(Name(L"\\\\srv\\s2")), nullptr) << "the least recently used idle one made room";

  // Marks the entries that were idle as well, which leaves nothing to reuse.
  for (ShareEntry& entry : table) ShareTable::TimedOut(entry, 200);
  EXPECT_EQ(table.Find(Name(L"\\\\srv\\one-too-many"), 300), nullptr) << "full of shares that do not answer";
}

}  // namespace
}  // namespace ssio::test
