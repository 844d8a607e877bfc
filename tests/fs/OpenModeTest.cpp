// What each open mode does to a real file, seen from outside: whether it
// opens an existing file, a missing one or a folder, whether it truncates,
// whether the handle reads and writes and where a write lands, and that any
// other opener may still read, write and delete. The flags that change no
// outcome a test can see (write-through, sequential scan) are not checked.
#include "fs/OpenMode.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "fs/FsTestSupport.h"
#include "fs/Handle.h"
#include "win/UniqueHandle.h"
#include "support/ScratchDir.h"

namespace ssio {
namespace {

struct ModeBehaviour {
  const char* name;
  int32_t mode;
  bool createsMissing;
  bool truncates;
  bool reads;
  // The file "data" after one Write of "x" and Close; null: the write fails.
  const char* afterWrite;
  bool opensFolder;
};

void PrintTo(const ModeBehaviour& row, std::ostream* os) { *os << row.name; }

const ModeBehaviour kModes[] = {
    {"Read", kOpenModeRead, false, false, true, nullptr, false},
    {"ReadWriteThrough", kOpenModeReadWriteThrough, true, false, true, "xata", false},
    {"ReadRetrying", kOpenModeReadRetrying, false, false, true, nullptr, false},
    {"SequentialRead", kOpenModeSequentialRead, false, false, true, nullptr, false},
    {"Record", kOpenModeRecord, false, false, true, nullptr, false},
    {"ReadRetryingToo", kOpenModeReadRetryingToo, false, false, true, nullptr, false},
    {"ReadWrite", kOpenModeReadWrite, true, false, true, "xata", false},
    {"Rewrite", kOpenModeRewrite, true, true, true, "x", false},
    {"AttributesOnly", kOpenModeAttributesOnly, false, false, false, nullptr, true},
    {"Append", kOpenModeAppend, true, false, false, "datax", false},
    {"ReadWriteExisting", kOpenModeReadWriteExisting, false, false, true, "xata", true},
    {"AppendData", kOpenModeAppendData, true, false, false, "datax", false},
};

class OpenModeBehaviour : public ::testing::TestWithParam<ModeBehaviour> {
 protected:
  std::shared_ptr<SyncHandle> File(const std::wstring& name) { return MakeHandle(m_scratch / name, kHandleFile); }
  test::ScratchDir m_scratch;
};

TEST_P(OpenModeBehaviour, OnAnExistingFile) {
  const ModeBehaviour& row = GetParam();
  std::wstring path = m_scratch / L"f";
  ASSERT_TRUE(test::WriteFileBytes(path, "data"));
  std::shared_ptr<SyncHandle> file = File(L"f");
  ASSERT_TRUE(file->Open(row.mode, 0, FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(test::ReadFileBytes(path), row.truncates ? "" : "data");

  // Share mode: another opener may still read, write and delete.
  UniqueHandle other(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
  EXPECT_TRUE(other) << GetLastError();
  other.Reset();

  bool wrote = file->Write("x", 1) == 1;
  EXPECT_EQ(wrote, row.afterWrite != nullptr);
  EXPECT_EQ(IsWritableMode(row.mode), row.afterWrite != nullptr) << "the row's writable flag";
  char first = 0;
  EXPECT_EQ(file->ReadAt(&first, 1, 0), row.reads);
  if (row.reads) {
    EXPECT_EQ(first, wrote ? 'x' : 'd');
  }
  file->Close();
  EXPECT_EQ(test::ReadFileBytes(path), row.afterWrite != nullptr ? row.afterWrite : "data");
}

TEST_P(OpenModeBehaviour, OnAMissingFile) {
  const ModeBehaviour& row = GetParam();
  std::shared_ptr<SyncHandle> file = File(L"missing");
  EXPECT_EQ(file->Open(row.mode, 0, FILE_ATTRIBUTE_NORMAL), row.createsMissing);
  if (!row.createsMissing) {
    EXPECT_EQ(file->LastError(), DWORD(ERROR_FILE_NOT_FOUND));
  }
  file->Close();
  EXPECT_EQ(test::Exists(m_scratch / L"missing"), row.createsMissing);
  if (row.createsMissing) {
    EXPECT_EQ(test::ReadFileBytes(m_scratch / L"missing"), "");
  }
}

TEST_P(OpenModeBehaviour, OnAFolder) {
  const ModeBehaviour& row = GetParam();
  ASSERT_TRUE(test::MakeDir(m_scratch / L"dir"));
  ASSERT_TRUE(test::WriteFileBytes(m_scratch / L"dir\\inner", "x"));
  std::shared_ptr<SyncHandle> folder = File(L"dir");
  EXPECT_EQ(folder->Open(row.mode, 0, FILE_ATTRIBUTE_NORMAL), row.opensFolder);
  folder->Close();
  EXPECT_EQ(test::ReadFileBytes(m_scratch / L"dir\\inner"), "x");
}

INSTANTIATE_TEST_SUITE_P(Modes, OpenModeBehaviour, ::testing::ValuesIn(kModes),
                         [](const ::testing::TestParamInfo<ModeBehaviour>& info) { return info.param.name; });

TEST(OpenMode, EveryNumberBelowTheCountHasARowAndNoOtherDoes) {
  for (int32_t mode = kOpenModeRead; mode < kOpenModeCount; ++mode) EXPECT_NE(FindOpenMode(mode), nullptr) << mode;
  EXPECT_EQ(sizeof kModes / sizeof kModes[0], size_t(kOpenModeCount)) << "a behaviour row per mode";
  for (int32_t mode : {-1, int32_t(kOpenModeCount), 13, 1000, INT32_MIN, INT32_MAX}) {
    EXPECT_EQ(FindOpenMode(mode), nullptr) << mode;
    EXPECT_FALSE(IsWritableMode(mode)) << mode;
  }
}

}  // namespace
}  // namespace ssio
