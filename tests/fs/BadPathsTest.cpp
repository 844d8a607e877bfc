// Paths that name nothing usable, for every handle class that has a path:
// each operation fails, records an error where the class records one, and
// touches nothing. One table; the columns say which checks a row runs.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "fs/Handle.h"
#include "support/ScratchDir.h"

namespace ssio {
namespace {

struct BadPath {
  const char* name;
  int32_t kind;
  std::wstring path;
  bool recordsOpenError;      // file and stream: Open records the CreateFileW error
  bool modifiedTimeIsZero;    // file and folder (a stream answers a fixed value)
  bool deletesRecursively;    // folder: only where no text could name a drive root
  bool leavesNoPath;          // folder: the text normalises to an empty path
  bool copyFails;             // stream: CopyFrom an empty source
};

void PrintTo(const BadPath& row, std::ostream* os) { *os << row.name; }

const std::wstring kLong(40000, L'a');
const std::wstring kOverMaxPath = L"C:\\" + std::wstring(300, L'x');
const std::wstring kVolume = L"\\\\?\\Volume{0}\\x";
const std::wstring kNoServer = L"\\\\no-such-server-ssio\\share";

const BadPath kBadPaths[] = {
    {"File_Empty", kHandleFile, L"", true, true, false, false, false},
    {"File_Backslash", kHandleFile, L"\\", true, true, false, false, false},
    {"File_Long", kHandleFile, kLong, true, true, false, false, false},
    {"File_OverMaxPath", kHandleFile, kOverMaxPath, true, true, false, false, false},
    {"File_NoSuchVolume", kHandleFile, kVolume, true, true, false, false, false},
    {"File_NoSuchServer", kHandleFile, kNoServer + L"\\f", true, true, false, false, false},
    {"Folder_Long", kHandleFolder, kLong, false, true, true, false, false},
    {"Folder_OverMaxPath", kHandleFolder, kOverMaxPath, false, true, true, false, false},
    {"Folder_NoSuchServer", kHandleFolder, kNoServer + L"\\d", false, true, true, false, false},
    {"Folder_Empty", kHandleFolder, L"", false, true, false, true, false},
    {"Folder_Backslash", kHandleFolder, L"\\", false, true, false, true, false},
    {"Folder_NoSuchVolume", kHandleFolder, kVolume, false, true, false, true, false},
    {"Stream_Empty", kHandleStream, L"", true, false, false, false, true},
    {"Stream_Backslash", kHandleStream, L"\\", true, false, false, false, true},
    {"Stream_Backslashes", kHandleStream, std::wstring(300, L'\\'), true, false, false, false, true},
    {"Stream_Long", kHandleStream, std::wstring(40000, L's'), true, false, false, false, true},
    {"Stream_OverMaxPath", kHandleStream, kOverMaxPath + L"\\s", true, false, false, false, true},
    {"Stream_NoSuchVolume", kHandleStream, kVolume, true, false, false, false, true},
    {"Stream_NoSuchServer", kHandleStream, kNoServer + L"\\f\\s", true, false, false, false, true},
    {"Stream_ColonInTheFile", kHandleStream, L"C:\\a/b:c\\s", true, false, false, false, true},
};

class BadPathsFailQuietly : public ::testing::TestWithParam<BadPath> {
 protected:
  // Texts that leave no file path name items of the current directory (a
  // stream of ":" for the empty one), so every row runs in a scratch folder.
  void SetUp() override {
    GetCurrentDirectoryW(MAX_PATH, m_saved);
    ASSERT_TRUE(SetCurrentDirectoryW(m_scratch.Path().c_str()));
  }
  void TearDown() override { SetCurrentDirectoryW(m_saved); }

  test::ScratchDir m_scratch;
  wchar_t m_saved[MAX_PATH] = {};
};

TEST_P(BadPathsFailQuietly, EveryOperation) {
  const BadPath& row = GetParam();
  std::shared_ptr<SyncHandle> handle = MakeHandle(row.path, row.kind);
  ASSERT_TRUE(handle);
  EXPECT_FALSE(handle->Open(kOpenModeRecord, 0, FILE_ATTRIBUTE_NORMAL));
  if (row.recordsOpenError) {
    EXPECT_NE(handle->LastError(), 0u);
  }
  EXPECT_EQ(handle->GetSize(), 0u);
  char buffer[4];
  EXPECT_EQ(handle->Read(buffer, 4), 0u);
  if (row.modifiedTimeIsZero) {
    EXPECT_EQ(handle->GetModifiedTime(), 0u);
  }
  EXPECT_FALSE(handle->Delete(false));
  if (row.deletesRecursively) {
    EXPECT_NE(handle->LastError(), 0u);
    EXPECT_FALSE(handle->Delete(true));
    EXPECT_NE(handle->LastError(), 0u);
  }
  if (row.leavesNoPath) {
    EXPECT_EQ(handle->Path(), L"");
    EXPECT_FALSE(handle->Create());
    EXPECT_NE(handle->LastError(), 0u);
  }
  if (row.copyFails) {
    EXPECT_FALSE(handle->CopyFrom(L"", kHandleStream));
    handle->Delete(false);  // the copy created its target, empty
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, BadPathsFailQuietly, ::testing::ValuesIn(kBadPaths),
                         [](const ::testing::TestParamInfo<BadPath>& info) { return info.param.name; });

}  // namespace
}  // namespace ssio
