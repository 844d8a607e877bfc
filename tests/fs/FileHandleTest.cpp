/*
 * Pins down how a file handle from MakeHandle opens, reads, writes, resizes and deletes real files
 * in a scratch folder. A handle starts closed, and Open records its mode even when it fails, until
 * Close clears it. Results come back through return values and LastError, which is read before the
 * next call replaces it. What reached the disk is checked by path, mostly after Close. Cases that
 * a platform cannot show are probed first and skipped.
 */
#include "fs/FileHandle.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "fs/FsTestSupport.h"
#include "support/ScratchDir.h"

namespace ssio {
namespace {

constexpr uint32_t kNormal = FILE_ATTRIBUTE_NORMAL;

// File makes a handle without touching the disk, so a test can name an item that does not exist
// yet. At gives the same path to the helpers that prepare and check the disk.
class FileHandleTest : public ::testing::Test {
 protected:
  std::shared_ptr<SyncHandle> File(const std::wstring& name) { return MakeHandle(m_scratch / name, kHandleFile); }
  std::wstring At(const std::wstring& name) const { return m_scratch / name; }

  test::ScratchDir m_scratch;
};

TEST_F(FileHandleTest, OpenExistingModesOnAMissingFileFailWithTheCreateFileError) {
  // These modes open existing files only, so none of them may leave a file behind, as the last
  // check confirms.
  for (int32_t mode : {kOpenModeRead, kOpenModeReadRetrying, kOpenModeSequentialRead, kOpenModeRecord,
                       kOpenModeReadRetryingToo, kOpenModeAttributesOnly, kOpenModeReadWriteExisting}) {
    std::shared_ptr<SyncHandle> file = File(L"missing");
    EXPECT_FALSE(file->Open(mode, 0, kNormal)) << mode;
    EXPECT_FALSE(file->IsOpen()) << mode;
    EXPECT_EQ(file->LastError(), DWORD(ERROR_FILE_NOT_FOUND)) << mode;
    EXPECT_EQ(file->Mode(), mode) << mode;  // kept until Close
    char byte;
    EXPECT_EQ(file->Read(&byte, 1), 0u);
    EXPECT_EQ(file->LastError(), DWORD(ERROR_FILE_NOT_FOUND)) << "a closed handle keeps the error";
    // Close clears the error along with the mode, so a caller has to read LastError first.
    file->Close();
    EXPECT_EQ(file->Mode(), kClosedMode);
    EXPECT_EQ(file->LastError(), 0u);
  }
  EXPECT_FALSE(test::Exists(At(L"missing")));
}

TEST_F(FileHandleTest, OpenInAMissingFolderGivesPathNotFound) {
  std::shared_ptr<SyncHandle> file = File(L"no\\such\\file");
  // This mode creates a missing file but not the folders above it, which is why the code is
  // ERROR_PATH_NOT_FOUND and not ERROR_FILE_NOT_FOUND.
  EXPECT_FALSE(file->Open(kOpenModeRewrite, 0, kNormal));
  EXPECT_EQ(file->LastError(), DWORD(ERROR_PATH_NOT_FOUND));
  EXPECT_EQ(file->Mode(), kOpenModeRewrite);
}

TEST_F(FileHandleTest, CreatingModesOpenMissingAndExistingFilesWithNoError) {
  for (int32_t mode : {kOpenModeReadWriteThrough, kOpenModeReadWrite, kOpenModeRewrite, kOpenModeAppend}) {
    // One name per mode, so each mode meets its file first missing and then, through the same
    // handle opened again, existing.
    std::wstring name = L"made" + std::to_wstring(mode);
    std::shared_ptr<SyncHandle> file = File(name);
    EXPECT_TRUE(file->Open(mode, 0, kNormal)) << mode;
    EXPECT_EQ(file->LastError(), 0u) << mode;
    file->Close();
    EXPECT_TRUE(test::Exists(At(name))) << mode;
    // Opening an existing file leaves ERROR_ALREADY_EXISTS in GetLastError();
    // an open handle records 0.
    EXPECT_TRUE(file->Open(mode, 0, kNormal)) << mode;
    EXPECT_EQ(file->LastError(), 0u) << mode;
    EXPECT_EQ(file->Mode(), mode);
  }
}

TEST_F(FileHandleTest, EveryModeOpensAnExistingFile) {
  ASSERT_TRUE(test::WriteFileBytes(At(L"f"), "0123456789"));
  for (int32_t mode = kOpenModeRead; mode <= kOpenModeReadWriteExisting; ++mode) {
    // A new handle for each mode, so no mode or error carries over from the pass before.
    std::shared_ptr<SyncHandle> file = File(L"f");
    EXPECT_TRUE(file->Open(mode, 0, kNormal)) << mode;
    EXPECT_TRUE(file->IsOpen()) << mode;
    EXPECT_EQ(file->LastError(), 0u) << mode;
  }
  EXPECT_EQ(test::ReadFileBytes(At(L"f")), "") << "kOpenModeRewrite truncates";
}

TEST_F(FileHandleTest, ModesOutsideTheTableAreRefused) {
  // One below the first mode, one past the last and one far beyond. The refused number is still
  // what Mode reports, as after other failed opens.
  for (int32_t mode : {-1, int32_t(kOpenModeCount), 1 << 30}) {
    std::shared_ptr<SyncHandle> file = File(L"never");
    EXPECT_FALSE(file->Open(mode, 0, kNormal)) << mode;
    EXPECT_EQ(file->LastError(), DWORD(ERROR_INVALID_PARAMETER)) << mode;
    EXPECT_EQ(file->Mode(), mode);
  }
  EXPECT_FALSE(test::Exists(At(L"never")));
}

TEST_F(FileHandleTest, ModeZeroNeverClearsTheReadOnlyAttribute) {
  ASSERT_TRUE(test::WriteFileBytes(At(L"ro"), "abc"));
  ASSERT_TRUE(test::SetReadOnly(At(L"ro"), true));
  std::shared_ptr<SyncHandle> file = File(L"ro");
  // Reading is allowed on a read-only file, so this open succeeds at once and the attribute must
  // survive it.
  EXPECT_TRUE(file->Open(kOpenModeRead, 0, kNormal));
  file->Close();
  EXPECT_TRUE(test::IsReadOnly(At(L"ro")));
  // A directory refuses kOpenModeRead with ERROR_ACCESS_DENIED (no backup
  // semantics): still no retry, nothing is changed.
  ASSERT_TRUE(test::MakeDir(At(L"dir")));
  std::shared_ptr<SyncHandle> dir = File(L"dir");
  EXPECT_FALSE(dir->Open(kOpenModeRead, 0, kNormal));
  EXPECT_EQ(dir->LastError(), DWORD(ERROR_ACCESS_DENIED));
  // Cleared because Windows will not delete a read-only file, and the scratch folder has to go
  // afterwards.
  test::SetReadOnly(At(L"ro"), false);
}

TEST_F(FileHandleTest, ReadOnlyFilesLoseTheAttributeForEveryModeButZero) {
  if (!test::PlatformRefusesWritesToReadOnlyFiles(m_scratch.Path()))
    GTEST_SKIP() << "this platform opens read-only files for writing (Wine running as root): "
                    "ERROR_ACCESS_DENIED never comes, so the retry cannot be observed";
  // Starts one mode after kOpenModeRead, which has no retry. In these modes an open refused with
  // ERROR_ACCESS_DENIED clears the read-only attribute and is tried again.
  for (int32_t mode = kOpenModeReadWriteThrough; mode <= kOpenModeReadWriteExisting; ++mode) {
    std::wstring name = L"ro" + std::to_wstring(mode);
    ASSERT_TRUE(test::WriteFileBytes(At(name), "abc"));
    ASSERT_TRUE(test::SetReadOnly(At(name), true));
    std::shared_ptr<SyncHandle> file = File(name);
    EXPECT_TRUE(file->Open(mode, 0, kNormal)) << mode;
    EXPECT_EQ(file->LastError(), 0u) << mode;
    file->Close();
    bool writes = IsWritableMode(mode);
    // The attribute goes only where the first open was refused. A mode that just reads is let in
    // at once and leaves it set, while a writing mode is refused, clears it and succeeds on the
    // second try.
    EXPECT_EQ(test::IsReadOnly(At(name)), !writes) << mode;
    test::SetReadOnly(At(name), false);
  }
}

TEST_F(FileHandleTest, AppendModeWritesAtTheEnd) {
  ASSERT_TRUE(test::WriteFileBytes(At(L"log"), "0123456789"));
  std::shared_ptr<SyncHandle> file = File(L"log");
  // Opening places the pointer at the end, here at 10, so four more bytes make 14.
  ASSERT_TRUE(file->Open(kOpenModeAppend, 0, kNormal));
  EXPECT_EQ(file->Write("abcd", 4), 4u);
  file->Close();
  EXPECT_EQ(test::ReadFileBytes(At(L"log")), "0123456789abcd");

  // A file made by this open ends at 0, so the same mode writes from the beginning.
  std::shared_ptr<SyncHandle> fresh = File(L"new-log");
  ASSERT_TRUE(fresh->Open(kOpenModeAppend, 0, kNormal));
  EXPECT_EQ(fresh->Write("abcd", 4), 4u);
  fresh->Close();
  EXPECT_EQ(test::ReadFileBytes(At(L"new-log")), "abcd");
}

TEST_F(FileHandleTest, AppendDataModeWritesAtTheEndAsItIsAtEachWrite) {
  // Two writers on one file, as two processes share the log: kOpenModeAppend places
  // each at the end once, kOpenModeAppendData appends every write wherever the end is.
  std::shared_ptr<SyncHandle> first = File(L"shared");
  std::shared_ptr<SyncHandle> second = File(L"shared");
  ASSERT_TRUE(first->Open(kOpenModeAppendData, 0, kNormal));
  ASSERT_TRUE(second->Open(kOpenModeAppendData, 0, kNormal));
  // The end moves from 0 to 2, 4 and 6 as the writes alternate. With pointers placed once at open,
  // both handles would start at 0, b1 would cover a1, and the file would end as "b1a2".
  EXPECT_EQ(first->Write("a1", 2), 2u);
  EXPECT_EQ(second->Write("b1", 2), 2u);
  EXPECT_EQ(first->Write("a2", 2), 2u);
  first->Close();
  second->Close();
  EXPECT_EQ(test::ReadFileBytes(At(L"shared")), "a1b1a2");
}

TEST_F(FileHandleTest, OtherModesStartAtTheBeginning) {
  ASSERT_TRUE(test::WriteFileBytes(At(L"f"), "0123456789"));
  std::shared_ptr<SyncHandle> file = File(L"f");
  ASSERT_TRUE(file->Open(kOpenModeReadWrite, 0, kNormal));
  // Replaces the first two bytes and leaves the other eight, which shows that this mode neither
  // truncates nor starts at the end.
  EXPECT_EQ(file->Write("ab", 2), 2u);
  file->Close();
  EXPECT_EQ(test::ReadFileBytes(At(L"f")), "ab23456789");
}

TEST_F(FileHandleTest, ReadAtNeedsEveryByteAndLeavesThePointerAfterThem) {
  ASSERT_TRUE(test::WriteFileBytes(At(L"f"), "0123456789"));
  std::shared_ptr<SyncHandle> file = File(L"f");
  ASSERT_TRUE(file->Open(kOpenModeRecord, 0, kNormal));
  char buffer[32] = {};
  // Four bytes from offset 2 are "2345". The pointer is then at 6, so the plain Read that follows
  // gets "67".
  EXPECT_TRUE(file->ReadAt(buffer, 4, 2));
  EXPECT_EQ(std::string(buffer, 4), "2345");
  EXPECT_EQ(file->LastError(), 0u);
  EXPECT_EQ(file->Read(buffer, 2), 2u);
  EXPECT_EQ(std::string(buffer, 2), "67");

  // A short read counts as a failure here, unlike in Read. The file has 10 bytes: 20 from 0 are
  // too many, 4 from 8 find two, and 1 from 100 finds none. All three record ERROR_NOT_FOUND.
  EXPECT_FALSE(file->ReadAt(buffer, 20, 0));
  EXPECT_EQ(file->LastError(), DWORD(ERROR_NOT_FOUND));
  EXPECT_FALSE(file->ReadAt(buffer, 4, 8));
  EXPECT_EQ(file->LastError(), DWORD(ERROR_NOT_FOUND));
  EXPECT_FALSE(file->ReadAt(buffer, 1, 100));
  EXPECT_EQ(file->LastError(), DWORD(ERROR_NOT_FOUND));
  EXPECT_TRUE(file->ReadAt(buffer, 0, 100));  // nothing asked, nothing missing
}

TEST_F(FileHandleTest, ReadReturnsWhatThereIsAndZeroAtTheEnd) {
  ASSERT_TRUE(test::WriteFileBytes(At(L"f"), "abc"));
  std::shared_ptr<SyncHandle> file = File(L"f");
  ASSERT_TRUE(file->Open(kOpenModeSequentialRead, 0, kNormal));
  char buffer[8];
  // Eight bytes are asked for and three exist, which is a normal result. The end of the file is a
  // count of 0 with LastError 0, and that 0 is what tells it from a failed read.
  EXPECT_EQ(file->Read(buffer, sizeof buffer), 3u);
  EXPECT_EQ(file->Read(buffer, sizeof buffer), 0u);
  EXPECT_EQ(file->LastError(), 0u);
}

TEST_F(FileHandleTest, WriteInAReadModeReportsTheSystemRefusal) {
  ASSERT_TRUE(test::WriteFileBytes(At(L"f"), "abc"));
  std::shared_ptr<SyncHandle> file = File(L"f");
  ASSERT_TRUE(file->Open(kOpenModeRead, 0, kNormal));
  // The handle was opened without write access, so the refusal comes from the system, and both
  // ways of writing record it.
  EXPECT_EQ(file->Write("x", 1), 0u);
  EXPECT_EQ(file->LastError(), DWORD(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(file->WriteAt("x", 1, 0));
  EXPECT_EQ(file->LastError(), DWORD(ERROR_ACCESS_DENIED));
  file->Close();
  EXPECT_EQ(test::ReadFileBytes(At(L"f")), "abc");
}

TEST_F(FileHandleTest, WriteAtPlacesBytesAtTheOffset) {
  std::shared_ptr<SyncHandle> file = File(L"f");
  ASSERT_TRUE(file->Open(kOpenModeRewrite, 0, kNormal));
  // Writing at offset 4 of an empty file leaves a gap at 0 to 3. The next write fills 0 and 1, and
  // bytes 2 and 3 read back as zeros.
  EXPECT_TRUE(file->WriteAt("xy", 2, 4));
  EXPECT_EQ(file->LastError(), 0u);
  EXPECT_TRUE(file->WriteAt("ab", 2, 0));
  EXPECT_TRUE(file->Flush());
  file->Close();
  // The length 6 is needed because a string built from the literal alone would end at the first
  // zero byte.
  EXPECT_EQ(test::ReadFileBytes(At(L"f")), std::string("ab\0\0xy", 6));
}

TEST_F(FileHandleTest, SeekMovesThePointerAndFailsWhenClosed) {
  ASSERT_TRUE(test::WriteFileBytes(At(L"f"), "0123456789"));
  std::shared_ptr<SyncHandle> file = File(L"f");
  // Not open yet, so there is no pointer to move.
  EXPECT_FALSE(file->Seek(3));
  ASSERT_TRUE(file->Open(kOpenModeReadRetrying, 0, kNormal));
  // From 7 to the end of ten bytes there are three, hence the short read of "789".
  EXPECT_TRUE(file->Seek(7));
  char buffer[4];
  EXPECT_EQ(file->Read(buffer, 4), 3u);
  EXPECT_EQ(std::string(buffer, 3), "789");
  // Negative as a signed distance: the system refuses it.
  EXPECT_FALSE(file->Seek(UINT64_MAX));
  EXPECT_EQ(file->LastError(), DWORD(ERROR_NEGATIVE_SEEK));
}

TEST_F(FileHandleTest, SetSizeMovesTheEndButNotThePointer) {
  ASSERT_TRUE(test::WriteFileBytes(At(L"f"), "0123456789"));
  std::shared_ptr<SyncHandle> file = File(L"f");
  EXPECT_FALSE(file->SetSize(4));
  ASSERT_TRUE(file->Open(kOpenModeReadWrite, 0, kNormal));
  // With the pointer at 2, cutting to 4 leaves "0123", the write turns that into "01ab", and
  // growing to 6 adds two zero bytes. Had SetSize left the pointer at the new end, the file would
  // read "0123ab".
  ASSERT_TRUE(file->Seek(2));
  EXPECT_TRUE(file->SetSize(4));
  EXPECT_EQ(file->LastError(), 0u);
  EXPECT_EQ(file->GetSize(), 4u);
  EXPECT_EQ(file->Write("ab", 2), 2u);
  EXPECT_TRUE(file->SetSize(6));
  file->Close();
  EXPECT_EQ(test::ReadFileBytes(At(L"f")), std::string("01ab\0\0", 6));
}

TEST_F(FileHandleTest, SetSizeInAReadModeRecordsTheRefusal) {
  ASSERT_TRUE(test::WriteFileBytes(At(L"f"), "0123456789"));
  std::shared_ptr<SyncHandle> file = File(L"f");
  ASSERT_TRUE(file->Open(kOpenModeRead, 0, kNormal));
  EXPECT_FALSE(file->SetSize(2));
  // Only some error is required, as the exact code is not part of what is promised here.
  EXPECT_NE(file->LastError(), 0u);
  file->Close();
  EXPECT_EQ(test::ReadFileBytes(At(L"f")), "0123456789");
}

TEST_F(FileHandleTest, GetSizeWorksOnThePathOpenOrNot) {
  ASSERT_TRUE(test::WriteFileBytes(At(L"f"), "0123456789"));
  std::shared_ptr<SyncHandle> file = File(L"f");
  // Answered from the path while the handle is still closed. A missing file gives 0 as well, so
  // the size alone cannot tell it from an empty one.
  EXPECT_EQ(file->GetSize(), 10u);
  ASSERT_TRUE(file->Open(kOpenModeReadWrite, 0, kNormal));
  EXPECT_EQ(file->GetSize(), 10u);
  EXPECT_EQ(File(L"missing")->GetSize(), 0u);
  // The high size word counts too.
  const uint64_t big = (5ull << 30) + 3;
  if (!test::PlatformHoldsItemOfSize(At(L"size-probe"), big)) GTEST_SKIP() << "no room for a sparse 5 GiB file here";
  // 5 GiB + 3 is 1 in the high word and 1 GiB + 3 in the low one, so a size taken from the low
  // word alone would come out 4 GiB short.
  ASSERT_TRUE(file->SetSize(big));
  EXPECT_EQ(file->GetSize(), big);
  // Shrinks the file again so that it does not keep its 5 GiB size until the scratch folder goes.
  EXPECT_TRUE(file->SetSize(0));
}

TEST_F(FileHandleTest, GetModifiedTimeIsTheLastWriteTimeInSecondsSince1970) {
  ASSERT_TRUE(test::WriteFileBytes(At(L"f"), "abc"));
  ASSERT_TRUE(test::SetLastWriteTime(At(L"f"), test::UnixSecondsToFileTime(1700000000)));
  std::shared_ptr<SyncHandle> file = File(L"f");
  // Read from the path, as the handle is not open yet. The answer must be the same once it is.
  EXPECT_EQ(file->GetModifiedTime(), 1700000000u);
  ASSERT_TRUE(file->Open(kOpenModeRecord, 0, kNormal));
  EXPECT_EQ(file->GetModifiedTime(), 1700000000u);
  EXPECT_EQ(file->LastError(), 0u);
  EXPECT_EQ(File(L"missing")->GetModifiedTime(), 0u);
  // A name that matches on disk only without regard to case counts as missing.
  EXPECT_EQ(File(L"F")->GetModifiedTime(), 0u);
  // Before 1970 nothing can be said in these seconds.
  ASSERT_TRUE(test::SetLastWriteTime(At(L"f"), FILETIME{0, 27111902}));  // 1969
  // 1970 begins at high word 27111902 and low word 3577643008, in units of 100 ns. A low word of 0
  // is therefore about 358 seconds earlier, and an unsigned difference would wrap to a huge time
  // instead of giving 0.
  EXPECT_EQ(file->GetModifiedTime(), 0u);
}

TEST_F(FileHandleTest, FlushNeedsAnOpenHandle) {
  std::shared_ptr<SyncHandle> file = File(L"f");
  EXPECT_FALSE(file->Flush());
  ASSERT_TRUE(file->Open(kOpenModeRewrite, 0, kNormal));
  EXPECT_TRUE(file->Flush());
}

TEST_F(FileHandleTest, CreateTruncatesAndLeavesTheHandleClosed) {
  ASSERT_TRUE(test::WriteFileBytes(At(L"f"), "0123456789"));
  std::shared_ptr<SyncHandle> file = File(L"f");
  // Create opens in kOpenModeRewrite, which empties the file, and closes again, so success ends
  // with kClosedMode. When the open fails there is no Close, and the mode and the error stay
  // readable, as the second half shows.
  EXPECT_TRUE(file->Create());
  EXPECT_FALSE(file->IsOpen());
  EXPECT_EQ(file->Mode(), kClosedMode);
  EXPECT_EQ(test::ReadFileBytes(At(L"f")), "");
  EXPECT_TRUE(test::Exists(At(L"f")));

  std::shared_ptr<SyncHandle> nowhere = File(L"missing\\f");
  EXPECT_FALSE(nowhere->Create());
  EXPECT_EQ(nowhere->Mode(), kOpenModeRewrite);
  EXPECT_EQ(nowhere->LastError(), DWORD(ERROR_PATH_NOT_FOUND));
}

// No fixture: the child process of a death test runs the test from its
// start and ends without destructors, so a scratch folder made there would
// stay behind. The open handle is on the program's folder (attributes only),
// which a Create that failed to stop could not truncate either.
TEST(FileHandleDeathTest, CreateOnAnOpenHandleStopsTheProcess) {
  std::wstring folder = test::ProgramFolder();
  // If Open failed, Create would be skipped and the block would finish normally, which EXPECT_EXIT
  // reports as a failure to die. The exit code may be anything but 0, and the pattern has to match
  // what the process prints as it stops.
  EXPECT_EXIT(
      {
        std::shared_ptr<SyncHandle> file = MakeHandle(folder, kHandleFile);
        if (file->Open(kOpenModeAttributesOnly, 0, kNormal)) file->Create();
      },
      [](int code) { return code != 0; }, test::AssertStopPattern("Handle", 397));
}

TEST_F(FileHandleTest, DeleteRecordsTheErrorOfAClosedHandleOnly) {
  ASSERT_TRUE(test::WriteFileBytes(At(L"f"), "abc"));
  std::shared_ptr<SyncHandle> file = File(L"f");
  EXPECT_TRUE(file->Delete(true));
  EXPECT_EQ(file->LastError(), 0u);
  EXPECT_FALSE(test::Exists(At(L"f")));
  // The file is gone by now, so a second delete is a failure and not a silent success.
  EXPECT_FALSE(file->Delete(false));
  EXPECT_EQ(file->LastError(), DWORD(ERROR_FILE_NOT_FOUND));

  // A directory cannot be deleted as a file; opened attributes-only the handle is
  // open, so the failure records 0.
  ASSERT_TRUE(test::MakeDir(At(L"dir")));
  std::shared_ptr<SyncHandle> dir = File(L"dir");
  EXPECT_FALSE(dir->Delete(false));
  EXPECT_NE(dir->LastError(), 0u);
  ASSERT_TRUE(dir->Open(kOpenModeAttributesOnly, 0, kNormal));
  EXPECT_FALSE(dir->Delete(false));
  // A failed Delete can thus leave LastError at 0, so a caller has to go by the return value.
  EXPECT_EQ(dir->LastError(), 0u);
  EXPECT_TRUE(test::Exists(At(L"dir")));
}

TEST_F(FileHandleTest, PathsLongerThanMaxPathWork) {
  std::wstring folder = L"\\\\?\\" + m_scratch.Path();
  // CreateDirectoryW makes only the last component, so the folders are made one level at a time.
  // Thirty times 11 characters pass MAX_PATH.
  for (int i = 0; i < 30; ++i) {
    folder += L"\\abcdefghij";
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  }
  std::wstring path = folder + L"\\file";
  ASSERT_GT(path.size(), size_t(MAX_PATH));
  std::shared_ptr<SyncHandle> file = MakeHandle(path, kHandleFile);
  EXPECT_EQ(file->Path(), path);
  ASSERT_TRUE(file->Open(kOpenModeRewrite, 0, kNormal));
  EXPECT_EQ(file->Write("abc", 3), 3u);
  file->Close();
  EXPECT_EQ(file->GetSize(), 3u);
  EXPECT_TRUE(file->Delete(false));
}

}  // namespace
}  // namespace ssio
