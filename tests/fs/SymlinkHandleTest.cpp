/*
 * Pins down how a link handle behaves: Write stores a target string in memory, Create makes
 * nothing on disk, and Delete acts on the link without following it.
 */
#include "fs/SymlinkHandle.h"

#include <gtest/gtest.h>

#include <memory>

#include "fs/FsTestSupport.h"
#include "support/ScratchDir.h"

namespace ssio {
namespace {

TEST(SymlinkHandle, WriteRecordsTheLinkTargetAndIgnoresTheCount) {
  std::shared_ptr<SyncHandle> handle = MakeHandle(L"C:\\link", kHandleLink);
  SymlinkHandle& link = dynamic_cast<SymlinkHandle&>(*handle);
  EXPECT_EQ(link.LinkTarget(), L"");
  // The result is the length of the text, not the count passed: this target has 13 characters,
  // although the count is 0.
  EXPECT_EQ(handle->Write(L"C:\\target\\dir", 0), 13u);
  EXPECT_EQ(link.LinkTarget(), L"C:\\target\\dir");
  EXPECT_EQ(handle->Write(L"x", 1000), 1u);
  EXPECT_EQ(link.LinkTarget(), L"x");
  // A null target clears the stored one and returns 0, without counting as an error.
  EXPECT_EQ(handle->Write(nullptr, 4), 0u);
  EXPECT_EQ(link.LinkTarget(), L"");
  EXPECT_EQ(handle->LastError(), 0u);
}

TEST(SymlinkHandle, CreateTouchesNothing) {
  test::ScratchDir scratch;
  std::shared_ptr<SyncHandle> link = MakeHandle(scratch / L"link", kHandleLink);
  EXPECT_TRUE(link->Create());
  EXPECT_FALSE(test::Exists(scratch / L"link"));
  EXPECT_EQ(link->Mode(), kClosedMode);
}

TEST(SymlinkHandle, DeleteRemovesTheLinkItself) {
  test::ScratchDir scratch;
  ASSERT_TRUE(test::WriteFileBytes(scratch / L"target", "kept"));
  // Nothing exists under this name, so Delete must fail. This comes before the skip, so it runs
  // even without link support.
  std::shared_ptr<SyncHandle> plain = MakeHandle(scratch / L"target-as-link", kHandleLink);
  EXPECT_FALSE(plain->Delete(false));
  EXPECT_EQ(plain->LastError(), DWORD(ERROR_FILE_NOT_FOUND));
  if (!test::MakeFileLink(scratch / L"link", scratch / L"target"))
    GTEST_SKIP() << "this platform cannot make a symbolic link (Wine: CreateSymbolicLinkW makes nothing)";
  std::shared_ptr<SyncHandle> link = MakeHandle(scratch / L"link", kHandleLink);
  // 0, although the target holds 4 bytes.
  EXPECT_EQ(link->GetSize(), 0u);
  EXPECT_TRUE(link->Delete(false));
  EXPECT_FALSE(test::Exists(scratch / L"link"));
  EXPECT_EQ(test::ReadFileBytes(scratch / L"target"), "kept");
}

}  // namespace
}  // namespace ssio
