#include "fs/DirectoryTree.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "fs/FsTestSupport.h"
#include "win/UniqueHandle.h"
#include "support/ScratchDir.h"
#include "support/UncShare.h"

namespace ssio {
namespace {

bool IsDirectory(const std::wstring& path) {
  // The failure value has all bits set, the directory bit included, so it must be ruled out before
  // the mask is tested.
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

TEST(CreateDirectories, CreatesEveryPrefixThatEndsBeforeABackslash) {
  test::ScratchDir scratch;
  // Two backslashes follow the scratch folder's own, so a and a\b are made, while c has none
  // behind it and is left out.
  EXPECT_TRUE(CreateDirectories(scratch / L"a\\b\\c"));
  EXPECT_TRUE(IsDirectory(scratch / L"a\\b"));
  EXPECT_FALSE(test::Exists(scratch / L"a\\b\\c")) << "no backslash after it";
  EXPECT_TRUE(CreateDirectories(scratch / L"a\\b\\c\\"));
  EXPECT_TRUE(IsDirectory(scratch / L"a\\b\\c"));
  EXPECT_TRUE(CreateDirectories(scratch / L"a\\b\\c\\")) << "existing folders are fine";
  EXPECT_TRUE(CreateDirectories(scratch / L"x\\\\y\\")) << "a doubled backslash";
  EXPECT_TRUE(IsDirectory(scratch / L"x\\y"));
}

TEST(CreateDirectories, StopsAtTheFirstFailure) {
  test::ScratchDir scratch;
  ASSERT_TRUE(test::WriteFileBytes(scratch / L"file", "x"));
  // The prefix "file" is there, but as a file, so the walk ends before file\a is tried.
  EXPECT_FALSE(CreateDirectories(scratch / L"file\\a\\b\\"));
  EXPECT_FALSE(test::Exists(scratch / L"file\\a"));
}

TEST(CreateDirectories, TheDriveRootIsNeverCreated) {
  test::ScratchDir scratch;
  // The checks below need a drive letter and a colon, so a scratch folder on a network path ends
  // the test at the assertion.
  std::wstring drive = scratch.Path().substr(0, 2);
  ASSERT_EQ(drive[1], L':');
  EXPECT_TRUE(CreateDirectories(drive + L"\\"));
  EXPECT_TRUE(CreateDirectories(drive));
  // The working folder belongs to the whole process, so it is saved and put back. The call in
  // between uses EXPECT, not ASSERT, because an early return would skip the restore.
  wchar_t saved[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, saved);
  SetCurrentDirectoryW(scratch.Path().c_str());
  EXPECT_TRUE(CreateDirectories(L"rel\\sub\\"));
  SetCurrentDirectoryW(saved);
  EXPECT_TRUE(IsDirectory(scratch / L"rel\\sub"));
}

TEST(CreateDirectories, LongPathFormsBeyondMaxPath) {
  test::ScratchDir scratch;
  std::wstring path = L"\\\\?\\" + scratch.Path();
  // Thirty times 11 characters make 330, past MAX_PATH (260) whatever the scratch path adds.
  for (int i = 0; i < 30; ++i) path += L"\\abcdefghij";
  ASSERT_GT(path.size(), size_t(MAX_PATH));
  EXPECT_TRUE(CreateDirectories(path + L"\\"));
  EXPECT_TRUE(IsDirectory(path));
  EXPECT_TRUE(DeleteTree(L"\\\\?\\" + scratch.Path() + L"\\abcdefghij"));
  EXPECT_FALSE(test::Exists(scratch / L"abcdefghij"));
}

TEST(CreateDirectories, UncPathsNeedAServerAndAShare) {
  // No server of that name answers: only the cases that create nothing.
  for (const wchar_t* path : {L"\\\\server\\share", L"\\\\server", L"\\\\", L"\\\\?\\UNC\\server",
                              L"\\\\?\\UNC\\server\\share"})
    EXPECT_FALSE(CreateDirectories(path)) << path;
  EXPECT_TRUE(CreateDirectories(L"\\\\server\\share\\")) << "the share completes the root: nothing to create";
}

TEST(CreateDirectories, MakesEveryMissingFolderOnAShare) {
  test::UncShare share;
  if (!share.Serves()) GTEST_SKIP() << share.Why();
  EXPECT_TRUE(CreateDirectories(share.Unc(share.Local() + L"\\a\\b\\")));
  EXPECT_TRUE(IsDirectory(share.Local() + L"\\a\\b"));
  EXPECT_TRUE(CreateDirectories(L"\\\\?\\UNC\\" + share.Unc(share.Local() + L"\\c\\d\\").substr(2)));
  EXPECT_TRUE(IsDirectory(share.Local() + L"\\c\\d"));
  EXPECT_TRUE(CreateDirectories(share.Root() + L"\\")) << "the share itself is there";
}

TEST(CreateDirectories, ShortAndEmptyTextsCreateNothing) {
  EXPECT_TRUE(CreateDirectories(L""));
  EXPECT_TRUE(CreateDirectories(L"x"));
  EXPECT_FALSE(CreateDirectories(L"\\"));  // the empty name before it cannot be made
}

class DeleteTreeTest : public ::testing::Test {
 protected:
  std::wstring At(const std::wstring& name) const { return m_scratch / name; }
  test::ScratchDir m_scratch;
};

TEST_F(DeleteTreeTest, RemovesFilesFoldersAndReadOnlyFiles) {
  ASSERT_TRUE(CreateDirectories(At(L"t\\a\\b\\")));
  ASSERT_TRUE(test::MakeDir(At(L"t\\empty")));
  ASSERT_TRUE(test::WriteFileBytes(At(L"t\\top.txt"), "1"));
  ASSERT_TRUE(test::WriteFileBytes(At(L"t\\a\\b\\deep"), "2"));
  ASSERT_TRUE(test::WriteFileBytes(At(L"t\\a\\ro"), "3"));
  // Windows refuses to delete a read-only file, so the attribute has to be dealt with before the
  // folders above can go.
  ASSERT_TRUE(test::SetReadOnly(At(L"t\\a\\ro"), true));
  ASSERT_TRUE(test::WriteFileBytes(At(L"sibling"), "kept"));
  EXPECT_TRUE(DeleteTree(At(L"t")));
  EXPECT_FALSE(test::Exists(At(L"t")));
  EXPECT_EQ(test::ReadFileBytes(At(L"sibling")), "kept");
}

TEST_F(DeleteTreeTest, AJunctionInsideIsRemovedWithoutBeingEntered) {
  ASSERT_TRUE(test::MakeDir(At(L"target")));
  ASSERT_TRUE(test::WriteFileBytes(At(L"target\\keep"), "precious"));
  ASSERT_TRUE(CreateDirectories(At(L"t\\sub\\")));
  // A walk that entered the link would delete target\keep, which lies outside the tree.
  if (!test::MakeDirectoryLink(At(L"t\\sub\\junction"), At(L"target")))
    GTEST_SKIP() << "this platform cannot make a junction or directory link (Wine: FSCTL_SET_REPARSE_POINT "
                    "is not supported and CreateSymbolicLinkW makes nothing)";
  EXPECT_TRUE(DeleteTree(At(L"t")));
  EXPECT_FALSE(test::Exists(At(L"t")));
  EXPECT_EQ(test::ReadFileBytes(At(L"target\\keep")), "precious");
}

TEST_F(DeleteTreeTest, AMissingOrFileArgumentIsNotAFolderGone) {
  EXPECT_FALSE(DeleteTree(At(L"missing")));
  ASSERT_TRUE(test::WriteFileBytes(At(L"file"), "x"));
  EXPECT_FALSE(DeleteTree(At(L"file")));
  EXPECT_TRUE(test::Exists(At(L"file")));
}

// Carries the path into the thread and the result out. It lives on the test's stack, so the test
// must wait for the thread before it reads result or returns.
struct DeleteTreeCall {
  std::wstring path;
  bool result = false;
};

DWORD WINAPI DeleteTreeOnThread(void* argument) {
  DeleteTreeCall* call = static_cast<DeleteTreeCall*>(argument);
  call->result = DeleteTree(call->path);
  return 0;
}

TEST_F(DeleteTreeTest, DeepTreesFitInASmallStack) {
  // 150 levels, past MAX_PATH: a walk that recursed with a search record
  // per level would need more than the 64 KiB this thread gets on Windows
  // (Wine rounds every thread stack up to 1 MiB, so there it only shows
  // that deep trees go).
  std::wstring path = L"\\\\?\\" + m_scratch.Path() + L"\\deep";
  std::wstring chain = path;
  // 150 levels of two characters add 300, so the chain alone passes MAX_PATH.
  for (int i = 0; i < 150; ++i) chain += L"\\d";
  ASSERT_TRUE(CreateDirectories(chain + L"\\"));
  ASSERT_TRUE(test::WriteFileBytes(chain + L"\\leaf", "x"));
  // A file beside the chain, two levels down, so that folder holds both a file and a subfolder.
  ASSERT_TRUE(test::WriteFileBytes(path + L"\\d\\d\\side", "y"));
  DeleteTreeCall call{path};
  // The flag makes 64 KiB the reserved size. Without it the number would be the initial commit and
  // the reserve would stay at the program's default.
  UniqueHandle thread(
      CreateThread(nullptr, 64 * 1024, DeleteTreeOnThread, &call, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr));
  ASSERT_TRUE(thread);
  WaitForSingleObject(thread.Get(), INFINITE);
  // Starts at 1 so that a failed GetExitCodeThread cannot pass for a clean return.
  DWORD exitCode = 1;
  GetExitCodeThread(thread.Get(), &exitCode);
  thread.Reset();
  EXPECT_EQ(exitCode, 0u);
  EXPECT_TRUE(call.result);
  EXPECT_FALSE(test::Exists(path));
}

TEST_F(DeleteTreeTest, TextsThatWouldNameTheDriveRootAreRefused) {
  // "" would search "\*.*", the root of the current drive. "\" and "/" end
  // in the same refusal; were it missing, their patterns ("\\*.*", "/\*.*")
  // name no folder at all, so this test can never delete anything.
  WIN32_FIND_DATAW entry;
  // These are the texts below with \*.* added. If one finds an entry, the test is skipped before
  // DeleteTree runs, as a missing refusal could then delete something.
  for (const wchar_t* pattern : {L"\\\\*.*", L"/\\*.*", L"\\/\\*.*"}) {
    UniqueFindHandle search(FindFirstFileW(pattern, &entry));
    if (search) GTEST_SKIP() << "this platform finds entries for a pattern that names no folder";
  }
  for (const wchar_t* text : {L"\\", L"/", L"\\/"}) {
    // Cleared so that the code checked below comes from DeleteTree and not from the searches
    // above.
    SetLastError(0);
    EXPECT_FALSE(DeleteTree(text));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_NAME));
  }
}

}  // namespace
}  // namespace ssio
