/*
 * Checks CopyFrom for file and stream targets against each kind of source: what it returns, which
 * error it records and what is left in the target. Each test starts from the same fresh set of
 * files, whose old contents show whether a target was replaced, emptied or never touched. Results
 * are read back from disk, not through the handle under test.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "fs/FsTestSupport.h"
#include "fs/Handle.h"
#include "support/ScratchDir.h"

namespace ssio {
namespace {

class CopyFromTest : public ::testing::Test {
 protected:
  // The old contents are longer than the 12345 of the source, so a copy that did not cut the
  // target would leave a visible tail.
  void SetUp() override {
    ASSERT_TRUE(test::WriteFileBytes(At(L"source"), "12345"));
    ASSERT_TRUE(test::WriteFileBytes(At(L"host"), "host"));
    ASSERT_TRUE(test::WriteFileBytes(At(L"host:full"), "stream bytes"));
    ASSERT_TRUE(test::WriteFileBytes(At(L"host:empty"), ""));
    ASSERT_TRUE(test::WriteFileBytes(At(L"target"), "old target content"));
    ASSERT_TRUE(test::WriteFileBytes(At(L"target:s"), "old stream content"));
  }
  std::wstring At(const std::wstring& name) const { return m_scratch / name; }
  std::shared_ptr<SyncHandle> TargetFile() { return MakeHandle(At(L"target"), kHandleFile); }
  // A stream handle takes its path as file\stream, while the test helpers use the system's
  // file:stream. Both name the same stream.
  std::shared_ptr<SyncHandle> TargetStream() { return MakeHandle(At(L"target\\s"), kHandleStream); }

  test::ScratchDir m_scratch;
};

TEST_F(CopyFromTest, FileFromAFile) {
  std::shared_ptr<SyncHandle> target = TargetFile();
  EXPECT_TRUE(target->CopyFrom(At(L"source"), kHandleFile));
  EXPECT_EQ(target->LastError(), 0u);
  EXPECT_EQ(test::ReadFileBytes(At(L"target")), "12345");
  std::shared_ptr<SyncHandle> fresh = MakeHandle(At(L"fresh"), kHandleFile);
  EXPECT_TRUE(fresh->CopyFrom(At(L"source"), kHandleFile));
  EXPECT_EQ(test::ReadFileBytes(At(L"fresh")), "12345");
}

TEST_F(CopyFromTest, FileFromAMissingFileRecordsTheError) {
  std::shared_ptr<SyncHandle> target = TargetFile();
  EXPECT_FALSE(target->CopyFrom(At(L"missing"), kHandleFile));
  EXPECT_EQ(target->LastError(), DWORD(ERROR_FILE_NOT_FOUND));
  // A failed copy must not have emptied the target on the way.
  EXPECT_EQ(test::ReadFileBytes(At(L"target")), "old target content");
}

TEST_F(CopyFromTest, FileFromAStream) {
  std::shared_ptr<SyncHandle> target = TargetFile();
  EXPECT_TRUE(target->CopyFrom(At(L"host\\full"), kHandleStream));
  // A copy from a stream opens the target itself, so it must also close it and reset the mode.
  EXPECT_FALSE(target->IsOpen());
  EXPECT_EQ(target->Mode(), kClosedMode);
  EXPECT_EQ(test::ReadFileBytes(At(L"target")), "stream bytes");
}

// The source is opened before the target is emptied: a missing one leaves
// the target as it was.
TEST_F(CopyFromTest, FileFromAnEmptyStreamIsLeftEmptyAndFromAMissingOneUntouched) {
  struct Case {
    const wchar_t* source;
    const char* left;
  };
  // An empty stream can be opened, so the target is emptied, and with no bytes to copy the result
  // is still false. The other two fail on opening, one for lack of the stream and one for lack of
  // the file.
  for (const Case& c : {Case{L"host\\empty", ""}, Case{L"host\\missing", "old"}, Case{L"missing\\s", "old"}}) {
    // Written anew for each case, since the first one empties it.
    ASSERT_TRUE(test::WriteFileBytes(At(L"target"), "old"));
    std::shared_ptr<SyncHandle> target = TargetFile();
    EXPECT_FALSE(target->CopyFrom(At(c.source), kHandleStream)) << c.source;
    EXPECT_FALSE(target->IsOpen());
    EXPECT_TRUE(test::Exists(At(L"target")));
    EXPECT_EQ(test::ReadFileBytes(At(L"target")), c.left) << c.source;
  }
}

TEST_F(CopyFromTest, FileFromOtherKindsDoesNothing) {
  // Kind 4 is refused here although a stream target accepts it. A refused kind records no error,
  // so LastError stays 0.
  for (int32_t kind : {0, 2, 3, 4, 6, -7}) {
    std::shared_ptr<SyncHandle> target = TargetFile();
    EXPECT_FALSE(target->CopyFrom(At(L"source"), kind)) << kind;
    EXPECT_EQ(target->LastError(), 0u);
  }
  EXPECT_EQ(test::ReadFileBytes(At(L"target")), "old target content");
}

// The source is good, so the error is that of opening the target. The mode stays at
// kOpenModeRewrite after the failed open, so it does not tell whether the handle is open.
TEST_F(CopyFromTest, FileIntoAMissingFolderFailsBeforeReading) {
  std::shared_ptr<SyncHandle> target = MakeHandle(At(L"no\\such\\target"), kHandleFile);
  EXPECT_FALSE(target->CopyFrom(At(L"host\\full"), kHandleStream));
  EXPECT_EQ(target->Mode(), kOpenModeRewrite);
  EXPECT_EQ(target->LastError(), DWORD(ERROR_PATH_NOT_FOUND));
}

TEST_F(CopyFromTest, StreamFromAFileTakesItsWholeContent) {
  std::shared_ptr<SyncHandle> target = TargetStream();
  EXPECT_TRUE(target->CopyFrom(At(L"source"), kHandleFile));
  EXPECT_EQ(target->LastError(), 0u);
  EXPECT_EQ(test::ReadFileBytes(At(L"target:s")), "12345");
  // Writing the stream must leave the file's main content alone.
  EXPECT_EQ(test::ReadFileBytes(At(L"target")), "old target content");
}

TEST_F(CopyFromTest, StreamFromAStreamOrAFileRead) {
  std::shared_ptr<SyncHandle> target = TargetStream();
  EXPECT_TRUE(target->CopyFrom(At(L"host\\full"), kHandleStream));
  EXPECT_FALSE(target->IsOpen());
  EXPECT_EQ(test::ReadFileBytes(At(L"target:s")), "stream bytes");
  // Kind 4 reads the source through a file handle.
  EXPECT_TRUE(target->CopyFrom(At(L"source"), 4));
  EXPECT_EQ(test::ReadFileBytes(At(L"target:s")), "12345");
}

TEST_F(CopyFromTest, StreamFromAnEmptyStreamIsLeftEmpty) {
  std::shared_ptr<SyncHandle> target = TargetStream();
  EXPECT_FALSE(target->CopyFrom(At(L"host\\empty"), kHandleStream));
  EXPECT_FALSE(target->IsOpen());
  EXPECT_EQ(test::ReadFileBytes(At(L"target:s")), "");
  // A folder or a link source cannot be opened for reading: the target is
  // left as it was.
  ASSERT_TRUE(test::MakeDir(At(L"dir")));
  // The first copy emptied the stream, so it needs content again to show that the next one leaves
  // it untouched.
  ASSERT_TRUE(test::WriteFileBytes(At(L"target:s"), "again"));
  EXPECT_FALSE(target->CopyFrom(At(L"dir"), kHandleFolder));
  EXPECT_EQ(test::ReadFileBytes(At(L"target:s")), "again");
}

TEST_F(CopyFromTest, StreamFromAnUnknownKindIsRefusedWithoutStopping) {
  for (int32_t kind : {0, 6, -1}) {
    std::shared_ptr<SyncHandle> target = TargetStream();
    EXPECT_FALSE(target->CopyFrom(At(L"source"), kind)) << kind;
  }
  EXPECT_EQ(test::ReadFileBytes(At(L"target:s")), "old stream content");
}

TEST_F(CopyFromTest, CopiesLeaveTheTargetClosedEvenWhenItWasOpen) {
  // The handle is opened first in another mode, so CopyFrom has to cope with its own handle being
  // open.
  std::shared_ptr<SyncHandle> target = TargetFile();
  ASSERT_TRUE(target->Open(kOpenModeRecord, 0, FILE_ATTRIBUTE_NORMAL));
  EXPECT_TRUE(target->CopyFrom(At(L"host\\full"), kHandleStream));
  EXPECT_FALSE(target->IsOpen());
  EXPECT_EQ(test::ReadFileBytes(At(L"target")), "stream bytes");
}

}  // namespace
}  // namespace ssio
