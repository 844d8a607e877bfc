/*
 * Checks the class that looks up a file's or folder's information and named streams from its path.
 * The constructor already does the lookup, and Fill tells whether it worked; a failed one leaves
 * the fields zero. Streams has entries only after EnumerateStreams succeeds. Tests that need
 * stream listing probe for it first and are skipped where the system does not offer it.
 */
#include "fs/FileInfo.h"

#include <gtest/gtest.h>

#include "fs/FsTestSupport.h"
#include "fs/NtQueryInformationFile.h"
#include "win/UniqueHandle.h"
#include "support/ScratchDir.h"

namespace ssio {
namespace {

TEST(FileInfo, FillsTheInformationOfFilesAndFolders) {
  test::ScratchDir scratch;
  ASSERT_TRUE(test::WriteFileBytes(scratch / L"f", "12345"));
  ASSERT_TRUE(test::SetLastWriteTime(scratch / L"f", test::UnixSecondsToFileTime(1700000000)));
  FileInfo file(scratch / L"f");
  // Read before any call to Fill, so the value has to come from the constructor.
  EXPECT_EQ(file.Information().nFileSizeLow, 5u);
  FILETIME expected = test::UnixSecondsToFileTime(1700000000);
  EXPECT_EQ(file.Information().ftLastWriteTime.dwLowDateTime, expected.dwLowDateTime);
  EXPECT_EQ(file.Information().ftLastWriteTime.dwHighDateTime, expected.dwHighDateTime);
  EXPECT_TRUE(file.Fill());

  FileInfo folder(scratch.Path());
  EXPECT_TRUE(folder.Information().dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

TEST(FileInfo, MissingItemsAndNamesThatDifferInCaseStayZero) {
  test::ScratchDir scratch;
  ASSERT_TRUE(test::WriteFileBytes(scratch / L"Name", "12345"));
  // On a volume that ignores case, "name" and "NAME" open the file "Name". They count as missing
  // because the name given is compared exactly with the one on disk.
  for (const wchar_t* name : {L"missing", L"name", L"NAME"}) {
    FileInfo info(scratch / name);
    EXPECT_FALSE(info.Fill()) << name;
    EXPECT_EQ(info.Information().nFileSizeLow, 0u) << name;
    EXPECT_EQ(info.Information().ftLastWriteTime.dwHighDateTime, 0u) << name;
  }
  EXPECT_TRUE(FileInfo(scratch / L"Name").Fill());
  EXPECT_FALSE(FileInfo(L"").Fill());
}

TEST(FileInfo, FinalPathOfAPathLongerThanMaxPath) {
  test::ScratchDir scratch;
  std::wstring folder = L"\\\\?\\" + scratch.Path();
  for (int i = 0; i < 30; ++i) {
    folder += L"\\abcdefghij";
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  }
  std::wstring path = folder + L"\\File";
  ASSERT_TRUE(test::WriteFileBytes(path, "abc"));
  FileInfo info(path);
  EXPECT_TRUE(info.Fill());
  EXPECT_EQ(info.Information().nFileSizeLow, 3u);

  // Access 0 is enough to ask for the path, and share mode 7 (read, write and delete, 1 + 2 + 4)
  // keeps this handle out of the way of others.
  UniqueHandle file(CreateFileW(path.c_str(), 0, 7, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  ASSERT_TRUE(file);
  std::wstring final = FinalPathOf(file.Get());
  // Wine answers 0 (ERROR_MORE_DATA) instead of the size it needs; the name
  // check then has nothing to compare and is skipped.
  if (!final.empty()) {
    EXPECT_GT(final.size(), size_t(MAX_PATH));
    EXPECT_EQ(LastPathComponent(final), L"File");
  }
  // The file is "File", so "file" must fail wherever the final path is known. Where it is empty
  // there is no name to compare, and either result passes.
  EXPECT_FALSE(FileInfo(folder + L"\\file").Fill() && !final.empty());
}

TEST(FileInfo, LastPathComponentSplitsAtEitherSlash) {
  EXPECT_EQ(LastPathComponent(L"C:\\a\\b"), L"b");
  EXPECT_EQ(LastPathComponent(L"C:/a/b"), L"b");
  EXPECT_EQ(LastPathComponent(L"b"), L"b");
  // Nothing follows the last separator, so a root has an empty last component.
  EXPECT_EQ(LastPathComponent(L"\\\\?\\C:\\"), L"");
}

TEST(FileInfo, EnumerationFailuresLeaveAnEmptyList) {
  test::ScratchDir scratch;
  FileInfo missing(scratch / L"missing");
  EXPECT_FALSE(missing.EnumerateStreams());
  EXPECT_TRUE(missing.Streams().empty());
}

TEST(FileInfo, ListsTheNamedStreamsThatHoldBytes) {
  test::ScratchDir scratch;
  std::wstring path = scratch / L"f";
  ASSERT_TRUE(test::WriteFileBytes(path, "main"));
  if (test::StreamListingStatus(path) == test::kStatusNotImplementedForTests)
    GTEST_SKIP() << "NtQueryInformationFile(FileStreamInformation) answers STATUS_NOT_IMPLEMENTED here (Wine)";
  FileInfo plain(path);
  EXPECT_TRUE(plain.EnumerateStreams());
  // The file's main data is an unnamed stream and does not appear in the list.
  EXPECT_TRUE(plain.Streams().empty());

  ASSERT_TRUE(test::WriteFileBytes(path + L":a", "abc"));
  ASSERT_TRUE(test::WriteFileBytes(path + L":b", ""));
  FileInfo info(path);
  ASSERT_TRUE(info.EnumerateStreams());
  // Stream b has no bytes and is left out. The remaining name is the bare "a", without the colon
  // and type that the system puts around it.
  ASSERT_EQ(info.Streams().size(), 1u);
  EXPECT_EQ(info.Streams()[0].name, L"a");
  EXPECT_EQ(info.Streams()[0].size, 3u);

  // Folders carry streams too.
  ASSERT_TRUE(test::WriteFileBytes(scratch.Path() + L":s", "12"));
  FileInfo folder(scratch.Path());
  ASSERT_TRUE(folder.EnumerateStreams());
  ASSERT_EQ(folder.Streams().size(), 1u);
  EXPECT_EQ(folder.Streams()[0].name, L"s");
}

TEST(FileInfo, ManyStreamsNeedALargerBuffer) {
  test::ScratchDir scratch;
  std::wstring path = scratch / L"f";
  ASSERT_TRUE(test::WriteFileBytes(path, "main"));
  if (test::StreamListingStatus(path) == test::kStatusNotImplementedForTests)
    GTEST_SKIP() << "NtQueryInformationFile(FileStreamInformation) answers STATUS_NOT_IMPLEMENTED here (Wine)";
  // Names of 25 or 26 characters add up to 2590, or 5180 bytes, before any sizes. A listing that
  // gave up on a buffer too small for this, or kept only what fitted, would not reach 100.
  for (int i = 0; i < 100; ++i)
    ASSERT_TRUE(test::WriteFileBytes(path + L":stream-with-a-long-name-" + std::to_wstring(i), "x"));
  FileInfo info(path);
  ASSERT_TRUE(info.EnumerateStreams());
  EXPECT_EQ(info.Streams().size(), 100u);
}

}  // namespace
}  // namespace ssio
