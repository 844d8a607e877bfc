/*
 * Drives folder handles against real folders in a scratch directory: creating, deleting, reading
 * the modified time, and the open call they refuse. A typical test prepares items with helpers or
 * direct system calls, gets a handle by path from Folder(), then checks the result, LastError()
 * and what is left on disk. A handle may name a folder that does not exist yet or is already gone,
 * and some tests reuse one handle to see how a later call changes the recorded error.
 */
#include "fs/FolderHandle.h"

#include <gtest/gtest.h>

#include <memory>

#include "fs/FsTestSupport.h"
#include "support/ScratchDir.h"
#include "support/SyncTree.h"

namespace ssio {
namespace {

class FolderHandleTest : public ::testing::Test {
 protected:
  std::shared_ptr<SyncHandle> Folder(const std::wstring& name) { return MakeHandle(m_scratch / name, kHandleFolder); }
  std::wstring At(const std::wstring& name) const { return m_scratch / name; }

  test::ScratchDir m_scratch;
};

TEST_F(FolderHandleTest, CreateMakesTheFolderAndEveryMissingParent) {
  ASSERT_TRUE(test::MakeDir(At(L"a")));  // already there: fine
  // Of the three levels only a exists, so both b and c are left to Create().
  std::shared_ptr<SyncHandle> folder = Folder(L"a\\b\\c");
  EXPECT_TRUE(folder->Create());
  EXPECT_EQ(folder->LastError(), 0u);
  EXPECT_TRUE(GetFileAttributesW(At(L"a\\b\\c").c_str()) & FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_TRUE(folder->Create()) << "existing folders are fine";
  EXPECT_FALSE(folder->IsOpen());
}

TEST_F(FolderHandleTest, CreateUnderAFileFailsWithTheSystemError) {
  ASSERT_TRUE(test::WriteFileBytes(At(L"file.txt"), "x"));
  // What the system itself says for a folder whose parent is a file.
  ASSERT_FALSE(CreateDirectoryW(At(L"file.txt\\sub").c_str(), nullptr));
  // Saved at once, because later system calls may overwrite the thread's last error.
  const DWORD systemError = GetLastError();
  EXPECT_EQ(systemError, DWORD(ERROR_PATH_NOT_FOUND));
  // The second path lacks two levels, so creation already fails at the upper one; the caller must
  // still see the same error.
  for (const wchar_t* path : {L"file.txt\\sub", L"file.txt\\sub\\deeper"}) {
    std::shared_ptr<SyncHandle> folder = Folder(path);
    EXPECT_FALSE(folder->Create()) << test::Utf8(path);
    EXPECT_EQ(folder->LastError(), systemError) << test::Utf8(path);
  }
}

TEST_F(FolderHandleTest, CreateOnAFileFailsWithAlreadyExists) {
  ASSERT_TRUE(test::WriteFileBytes(At(L"file.txt"), "x"));
  std::shared_ptr<SyncHandle> folder = Folder(L"file.txt");
  EXPECT_FALSE(folder->Create());
  EXPECT_EQ(folder->LastError(), DWORD(ERROR_ALREADY_EXISTS));
}

TEST_F(FolderHandleTest, CreateOnAShareCompletesItWithoutCreatingAnything) {
  std::shared_ptr<SyncHandle> share = MakeHandle(L"\\\\server\\share", kHandleFolder);
  EXPECT_EQ(share->Path(), L"\\\\server\\share");
  EXPECT_TRUE(share->Create());
}

TEST_F(FolderHandleTest, DeleteWithoutRecursionNeedsAnEmptyFolder) {
  ASSERT_TRUE(test::MakeDir(At(L"d")));
  ASSERT_TRUE(test::WriteFileBytes(At(L"d\\f"), "x"));
  std::shared_ptr<SyncHandle> folder = Folder(L"d");
  EXPECT_FALSE(folder->Delete(false));
  EXPECT_EQ(folder->LastError(), DWORD(ERROR_DIR_NOT_EMPTY));
  ASSERT_TRUE(DeleteFileW(At(L"d\\f").c_str()));
  EXPECT_TRUE(folder->Delete(false));
  // Success must clear the ERROR_DIR_NOT_EMPTY recorded by the first attempt.
  EXPECT_EQ(folder->LastError(), 0u);
  EXPECT_FALSE(test::Exists(At(L"d")));
  EXPECT_FALSE(folder->Delete(false));
  // The parent still exists and only the last name is missing, which the system reports as file
  // not found, not path not found.
  EXPECT_EQ(folder->LastError(), DWORD(ERROR_FILE_NOT_FOUND));
}

TEST_F(FolderHandleTest, RecursiveDeleteRemovesNestedAndReadOnlyContent) {
  ASSERT_TRUE(test::MakeDir(At(L"d")));
  ASSERT_TRUE(test::MakeDir(At(L"d\\sub")));
  ASSERT_TRUE(test::MakeDir(At(L"d\\sub\\deeper")));
  ASSERT_TRUE(test::MakeDir(At(L"d\\empty")));
  ASSERT_TRUE(test::WriteFileBytes(At(L"d\\a.txt"), "a"));
  ASSERT_TRUE(test::WriteFileBytes(At(L"d\\noextension"), "b"));
  ASSERT_TRUE(test::WriteFileBytes(At(L"d\\sub\\deeper\\ro"), "c"));
  // The colon names a stream, so this makes a file f whose data sits in a named stream.
  ASSERT_TRUE(test::WriteFileBytes(At(L"d\\sub\\f:stream"), "s"));
  // DeleteFileW refuses a file with the read-only attribute, so the recursive delete has to deal
  // with it both at the top level and deep down.
  ASSERT_TRUE(test::SetReadOnly(At(L"d\\sub\\deeper\\ro"), true));
  ASSERT_TRUE(test::SetReadOnly(At(L"d\\a.txt"), true));
  std::shared_ptr<SyncHandle> folder = Folder(L"d");
  EXPECT_TRUE(folder->Delete(true));
  EXPECT_EQ(folder->LastError(), 0u);
  EXPECT_FALSE(test::Exists(At(L"d")));
  EXPECT_FALSE(folder->Delete(true));
  EXPECT_NE(folder->LastError(), 0u);
}

TEST_F(FolderHandleTest, RecursiveDeleteRemovesAJunctionButNotWhatItPointsTo) {
  ASSERT_TRUE(test::MakeDir(At(L"target")));
  // The target lies beside d, not inside it, so the file can only be lost if the deletion follows
  // the junction.
  ASSERT_TRUE(test::WriteFileBytes(At(L"target\\keep"), "precious"));
  ASSERT_TRUE(test::MakeDir(At(L"d")));
  if (!test::MakeDirectoryLink(At(L"d\\junction"), At(L"target")))
    GTEST_SKIP() << "this platform cannot make a junction or directory link (Wine: FSCTL_SET_REPARSE_POINT "
                    "is not supported and CreateSymbolicLinkW makes nothing)";
  std::shared_ptr<SyncHandle> folder = Folder(L"d");
  EXPECT_TRUE(folder->Delete(true));
  EXPECT_FALSE(test::Exists(At(L"d")));
  EXPECT_EQ(test::ReadFileBytes(At(L"target\\keep")), "precious");
}

TEST_F(FolderHandleTest, GetModifiedTimeWorksOnFolders) {
  ASSERT_TRUE(test::MakeDir(At(L"d")));
  // Set after the folder is made and with nothing added afterwards, since a new entry would update
  // the folder's time.
  ASSERT_TRUE(test::SetLastWriteTime(At(L"d"), test::UnixSecondsToFileTime(1234567890)));
  EXPECT_EQ(Folder(L"d")->GetModifiedTime(), 1234567890u);
  EXPECT_EQ(Folder(L"missing")->GetModifiedTime(), 0u);
}

TEST_F(FolderHandleTest, AFolderHandleIsNeverOpen) {
  ASSERT_TRUE(test::MakeDir(At(L"d")));
  std::shared_ptr<SyncHandle> folder = Folder(L"d");
  // Walks the modes by number, so it covers just the values between these two constants.
  for (int32_t mode = kOpenModeRead; mode <= kOpenModeReadWriteExisting; ++mode)
    EXPECT_FALSE(folder->Open(mode, 0, FILE_ATTRIBUTE_NORMAL));
  EXPECT_FALSE(folder->IsOpen());
  EXPECT_FALSE(folder->IsDeletePending());
  // A refused open leaves no mode behind, whereas a failed open of a file or stream handle keeps
  // the requested mode until Close().
  EXPECT_EQ(folder->Mode(), kClosedMode);
}

}  // namespace
}  // namespace ssio
