// Names opened and renamed inside a folder handle: they land in the folder
// that was opened, whatever its path names by now; creation never goes
// through an existing name; a rename never replaces.
#include "fs/FolderRelative.h"

#include <gtest/gtest.h>

#include "fs/FileInfo.h"
#include "support/ScratchDir.h"
#include "win/UniqueHandle.h"

namespace ssio::test {
namespace {

// Backup semantics are what let CreateFileW open a folder at all. With the reparse-point flag a
// link is opened itself instead of its target, and sharing deletion lets the folder be renamed or
// deleted while the handle is open.
UniqueHandle OpenFolderHandle(const std::wstring& path) {
  return UniqueHandle(CreateFileW(path.c_str(), FILE_LIST_DIRECTORY | FILE_TRAVERSE | SYNCHRONIZE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

// Opens or creates a name relative to folder and hands back a raw handle, which the callers put
// straight into a UniqueHandle. DELETE access is asked for because renaming through a handle needs
// it. The length passed on counts characters without the NUL.
HANDLE Open(HANDLE folder, const wchar_t* name, ULONG disposition, LONG& status) {
  return OpenInFolder(folder, name, wcslen(name), FILE_READ_ATTRIBUTES | DELETE, disposition, kOptionNonDirectory,
                      status);
}

// (Windows keeps to the opened folder even once its path names another;
// Wine finds the folder again by its path, which LogFile checks for.)
TEST(FolderRelative, OpensAndCreatesInsideTheFolderHandle) {
  ScratchDir scratch;
  ASSERT_TRUE(MakeDir(scratch / L"a"));
  ASSERT_TRUE(WriteFileBytes(scratch / L"a\\f", "in a"));
  // Same name, one level up: a lookup that started from the wrong folder would find this file and
  // still succeed.
  ASSERT_TRUE(WriteFileBytes(scratch / L"f", "beside a"));
  UniqueHandle folder = OpenFolderHandle(scratch / L"a");
  ASSERT_TRUE(folder);

  // Starts as a non-success value, so the check below proves that the call wrote its status.
  LONG status = -1;
  UniqueHandle found(Open(folder.Get(), L"f", kFileOpen, status));
  ASSERT_TRUE(found) << std::hex << status;
  EXPECT_EQ(status, kStatusSuccess);
  // The handle has no right to read data, so the file is told apart by its final path and not by
  // its contents.
  EXPECT_TRUE(SamePathText(FinalPathOf(found.Get()), ExtendedPathForm(scratch / L"a\\f")));
  UniqueHandle made(Open(folder.Get(), L"g", kFileCreate, status));
  ASSERT_TRUE(made);
  EXPECT_TRUE(SamePathText(FinalPathOf(made.Get()), ExtendedPathForm(scratch / L"a\\g")));
  EXPECT_EQ(GetFileAttributesW((scratch / L"g").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(FolderRelative, CreateRefusesAnExistingNameAndOpenAMissingOne) {
  ScratchDir scratch;
  ASSERT_TRUE(WriteFileBytes(scratch / L"f", "kept"));
  UniqueHandle folder = OpenFolderHandle(scratch.Path());
  ASSERT_TRUE(folder);
  // Zero is the success status, so both failures below have to overwrite it to pass.
  LONG status = 0;
  UniqueHandle none(Open(folder.Get(), L"f", kFileCreate, status));
  EXPECT_FALSE(none);
  EXPECT_EQ(status, kStatusObjectNameCollision);
  none.Reset(Open(folder.Get(), L"missing", kFileOpen, status));
  EXPECT_FALSE(none);
  EXPECT_EQ(status, kStatusObjectNameNotFound);
  // The refused create must not have truncated the file either.
  EXPECT_EQ(ReadFileBytes(scratch / L"f"), "kept");
}

TEST(FolderRelative, RenameStaysInTheFolderAndNeverReplaces) {
  ScratchDir scratch;
  ASSERT_TRUE(WriteFileBytes(scratch / L"f", "mine"));
  ASSERT_TRUE(WriteFileBytes(scratch / L"taken", "theirs"));
  UniqueHandle folder = OpenFolderHandle(scratch.Path());
  ASSERT_TRUE(folder);
  LONG status = 0;
  UniqueHandle file(Open(folder.Get(), L"f", kFileOpen, status));
  ASSERT_TRUE(file);
  // The 5 is the length of the new name in characters; "taken" and "f.old" happen to have the same
  // length. The refused rename leaves the handle usable for the second one.
  EXPECT_EQ(RenameInFolder(file.Get(), folder.Get(), L"taken", 5), kStatusObjectNameCollision);
  EXPECT_EQ(ReadFileBytes(scratch / L"taken"), "theirs");
  EXPECT_EQ(RenameInFolder(file.Get(), folder.Get(), L"f.old", 5), kStatusSuccess);
  // Closed before reading, because an open handle with DELETE access blocks any reader that does
  // not share deletion.
  file.Reset();
  EXPECT_EQ(ReadFileBytes(scratch / L"f.old"), "mine");
  EXPECT_EQ(GetFileAttributesW((scratch / L"f").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(FolderRelative, PathFormsAndIdentity) {
  struct Form {
    const wchar_t* path;
    const wchar_t* extended;
  };
  const Form forms[] = {
      {L"C:\\a\\b", L"\\\\?\\C:\\a\\b"},
      {L"\\\\srv\\share\\x", L"\\\\?\\UNC\\srv\\share\\x"},
      {L"\\\\?\\C:\\a", L"\\\\?\\C:\\a"},
      {L"\\\\?\\UNC\\srv\\share", L"\\\\?\\UNC\\srv\\share"},
  };
  for (const Form& form : forms) EXPECT_EQ(ExtendedPathForm(form.path), form.extended) << form.path;
  EXPECT_TRUE(SamePathText(L"\\\\?\\C:\\Users\\A\\ShellExtIO.log", L"\\\\?\\c:\\users\\a\\shellextio.LOG"));
  // One text is the beginning of the other, so comparing only up to the shorter length would
  // wrongly call them the same.
  EXPECT_FALSE(SamePathText(L"\\\\?\\C:\\a\\ShellExtIO.log", L"\\\\?\\C:\\a\\ShellExtIO.log.old"));

  ScratchDir scratch;
  ASSERT_TRUE(WriteFileBytes(scratch / L"f", "x"));
  ASSERT_TRUE(WriteFileBytes(scratch / L"g", "x"));
  auto open = [](const std::wstring& path) {
    return UniqueHandle(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, 0, nullptr));
  };
  // f1 and f2 are separate opens of one file under names that differ in case. g has the same
  // contents as f, so equal bytes cannot pass for identity.
  UniqueHandle f1 = open(scratch / L"f"), f2 = open(scratch / L"F"), g = open(scratch / L"g");
  EXPECT_TRUE(SameFile(f1.Get(), f2.Get()));
  EXPECT_FALSE(SameFile(f1.Get(), g.Get()));
}

}  // namespace
}  // namespace ssio::test
