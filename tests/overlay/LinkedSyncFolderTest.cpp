// A .sync that is a link (on a USB stick it may point to \\host\share,
// which Windows would connect to, offering the user's credentials) makes no
// sync folder root, for all three handlers of the built module, and nothing
// is looked up through it; the folder itself may still be reached through a
// link. Under Wine a Unix link on a folder shows as a reparse point (0x410),
// so the planted .sync points at a real root's .sync, whose record every
// handler would claim if it were read: the answers tell whether it was.
#include <gtest/gtest.h>

#include "overlay/DoneDecision.h"
#include "overlay/OverlayFixture.h"
#include "overlay/SyncFolderProbe.h"
#include "support/PlantedLink.h"

namespace ssio::test {
namespace {

class LinkedSyncFolder : public OverlayTest {
 protected:
  void SetUp() override {
    OverlayTest::SetUp();
    ASSERT_TRUE(MakeSyncRoot(real, Record(2, 1, UserNameUtf8())));
    ASSERT_TRUE(MakeFile(real + L"\\a.txt"));
  }
  void TearDown() override {
    for (const std::wstring& link : planted) RemoveLink(link);
    OverlayTest::TearDown();
  }
  bool Link(const std::wstring& link, const std::wstring& to) {
    if (!PlantLink(link, to, true, why)) return false;
    planted.push_back(link);
    return true;
  }

  const std::wstring real = At(L"real");
  std::vector<std::wstring> planted;
  std::wstring why;
};

TEST_F(LinkedSyncFolder, ADotSyncThatIsALinkMakesNoRoot) {
  const std::wstring item = At(L"planted");
  ASSERT_TRUE(MakeFile(item + L"\\a.txt"));
  ASSERT_TRUE(MakeFile(item + L"\\docs\\b.txt"));
  if (!Link(item + L"\\.sync", real + L"\\.sync")) GTEST_SKIP() << why;
  // The control: the record behind the link is claimed where it is real.
  ASSERT_EQ(rw->IsMemberOf(real.c_str(), 0), S_OK);
  ASSERT_EQ(done->IsMemberOf((real + L"\\a.txt").c_str(), 0), S_OK);

  EXPECT_EQ(rw->IsMemberOf(item.c_str(), 0), S_FALSE);
  EXPECT_EQ(ro->IsMemberOf(item.c_str(), 0), S_FALSE);
  EXPECT_EQ(done->IsMemberOf((item + L"\\a.txt").c_str(), 0), S_FALSE);
  EXPECT_EQ(done->IsMemberOf((item + L"\\docs\\b.txt").c_str(), 0), S_FALSE);
  EXPECT_FALSE(IsSyncFolderRoot(item));
  SyncFolderRecord record;
  EXPECT_EQ(ProbeSyncFolderRecord(item, record), RecordStatus::kNoStream) << "the record was read through the link";
  EXPECT_EQ(FindSyncFolderRoot(item + L"\\docs\\b.txt"), L"");
}

TEST_F(LinkedSyncFolder, ADanglingDotSyncLinkMakesNoRoot) {
  const std::wstring item = At(L"dangling");
  ASSERT_TRUE(MakeFile(item + L"\\a.txt"));
  if (!Link(item + L"\\.sync", At(L"gone"))) GTEST_SKIP() << why;
  EXPECT_EQ(rw->IsMemberOf(item.c_str(), 0), S_FALSE);
  EXPECT_EQ(done->IsMemberOf((item + L"\\a.txt").c_str(), 0), S_FALSE);
}

// The folder shown may itself be a link to a root (a mapped or linked
// location): it is a root as it was.
TEST_F(LinkedSyncFolder, ARootReachedThroughALinkIsStillARoot) {
  const std::wstring via = At(L"via");
  if (!Link(via, real)) GTEST_SKIP() << why;
  EXPECT_EQ(rw->IsMemberOf(via.c_str(), 0), S_OK);
  EXPECT_EQ(ro->IsMemberOf(via.c_str(), 0), S_FALSE);
  EXPECT_EQ(done->IsMemberOf((via + L"\\a.txt").c_str(), 0), S_OK);
}

}  // namespace
}  // namespace ssio::test
