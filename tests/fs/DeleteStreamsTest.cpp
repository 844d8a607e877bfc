/*
 * Checks that DeleteStreams removes the named streams of a file or folder but not the main
 * content, and that having nothing to delete, even on a missing item, counts as success.
 */
#include <gtest/gtest.h>

#include <memory>

#include "fs/FsTestSupport.h"
#include "fs/Handle.h"
#include "support/ScratchDir.h"

namespace ssio {
namespace {

TEST(DeleteStreams, FilesWithoutListableStreamsCountAsHavingNone) {
  test::ScratchDir scratch;
  ASSERT_TRUE(test::WriteFileBytes(scratch / L"plain", "abc"));
  EXPECT_TRUE(MakeHandle(scratch / L"plain", kHandleFile)->DeleteStreams());
  EXPECT_TRUE(MakeHandle(scratch / L"missing", kHandleFile)->DeleteStreams());
  EXPECT_TRUE(MakeHandle(scratch.Path(), kHandleFolder)->DeleteStreams());
  EXPECT_EQ(test::ReadFileBytes(scratch / L"plain"), "abc");
}

TEST(DeleteStreams, DeletesEveryNamedStreamAndKeepsTheContent) {
  test::ScratchDir scratch;
  std::wstring path = scratch / L"f";
  ASSERT_TRUE(test::WriteFileBytes(path, "main"));
  ASSERT_TRUE(test::WriteFileBytes(path + L":a", "1"));
  ASSERT_TRUE(test::WriteFileBytes(path + L":b", "22"));
  // Without a stream listing there is nothing to find the streams by, so the test stops before
  // calling DeleteStreams. The folder check below is then skipped too.
  if (test::StreamListingStatus(path) == test::kStatusNotImplementedForTests)
    GTEST_SKIP() << "NtQueryInformationFile(FileStreamInformation) answers STATUS_NOT_IMPLEMENTED here (Wine)";
  EXPECT_TRUE(MakeHandle(path, kHandleFile)->DeleteStreams());
  EXPECT_FALSE(test::Exists(path + L":a"));
  EXPECT_FALSE(test::Exists(path + L":b"));
  EXPECT_EQ(test::ReadFileBytes(path), "main");

  // A folder can carry named streams as well, here on the scratch folder itself.
  ASSERT_TRUE(test::WriteFileBytes(scratch.Path() + L":s", "x"));
  EXPECT_TRUE(MakeHandle(scratch.Path(), kHandleFolder)->DeleteStreams());
  EXPECT_FALSE(test::Exists(scratch.Path() + L":s"));
}

}  // namespace
}  // namespace ssio
