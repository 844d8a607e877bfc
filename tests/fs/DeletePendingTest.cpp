// The delete-pending probe, asked three ways: the bare query on an OS
// handle, and the file and stream handles' IsDeletePending. Whether the
// platform reports a deletion at all is asked of the platform itself first;
// only a platform that never does (Wine) skips, and it skips after the
// checks it can run.
#include "fs/DeletePending.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "fs/Handle.h"
#include "win/UniqueHandle.h"
#include "support/DeletePendingProbe.h"
#include "support/ScratchDir.h"

namespace ssio {
namespace {

TEST(DeletePending, NoHandleIsNeverPending) {
  EXPECT_FALSE(QueryDeletePending(INVALID_HANDLE_VALUE));
  EXPECT_FALSE(QueryDeletePending(nullptr));
}

enum class Asker { kOsHandle, kFileHandle, kStreamHandle };

struct AskerCase {
  const char* name;
  Asker asker;
};

void PrintTo(const AskerCase& c, std::ostream* os) { *os << c.name; }

// One way of asking about one item, held open between the questions.
class Question {
 public:
  Question(Asker asker, const std::wstring& file) : m_asker(asker) {
    if (asker == Asker::kOsHandle) return;
    m_handle = asker == Asker::kFileHandle ? MakeHandle(file, kHandleFile) : MakeHandle(file + L"\\s", kHandleStream);
  }
  bool Open(const std::wstring& item) {
    if (m_asker == Asker::kOsHandle) {
      m_os.Reset(CreateFileW(item.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, 0, nullptr));
      return m_os.IsValid();
    }
    return m_handle && m_handle->Open(kOpenModeRecord, 0, FILE_ATTRIBUTE_NORMAL);
  }
  bool Pending() { return m_asker == Asker::kOsHandle ? QueryDeletePending(m_os.Get()) : m_handle->IsDeletePending(); }
  void Close() {
    if (m_asker == Asker::kOsHandle) {
      m_os.Reset();
    } else {
      m_handle->Close();
    }
  }

 private:
  Asker m_asker;
  UniqueHandle m_os;
  std::shared_ptr<SyncHandle> m_handle;
};

class DeletePendingTable : public ::testing::TestWithParam<AskerCase> {};

TEST_P(DeletePendingTable, FalseForALiveItemTrueOnceAnotherDeletesIt) {
  const AskerCase& c = GetParam();
  test::ScratchDir scratch;
  std::wstring file = scratch / L"f";
  ASSERT_TRUE(test::WriteFileBytes(file, "abc"));
  bool stream = c.asker == Asker::kStreamHandle;
  std::wstring item = stream ? file + L":s" : file;
  if (stream) {
    ASSERT_TRUE(test::WriteFileBytes(item, "abc"));
  }
  const bool platformReports = test::PlatformReportsDeletePending(stream ? file + L":probe" : scratch / L"probe");

  Question question(c.asker, file);
  if (c.asker != Asker::kOsHandle) {
    EXPECT_FALSE(question.Pending()) << "closed";
  }
  ASSERT_TRUE(question.Open(item));
  EXPECT_FALSE(question.Pending()) << "open, nothing deleted";
  ASSERT_TRUE(DeleteFileW(item.c_str()));
  EXPECT_EQ(question.Pending(), platformReports) << "open, deleted by another";
  question.Close();
  if (c.asker != Asker::kOsHandle) {
    EXPECT_FALSE(question.Pending()) << "closed again";
  }
  if (!platformReports) GTEST_SKIP() << "this platform never reports delete-pending (Wine)";
}

const AskerCase kAskers[] = {
    {"OsHandle", Asker::kOsHandle},
    {"FileHandle", Asker::kFileHandle},
    {"StreamHandle", Asker::kStreamHandle},
};

INSTANTIATE_TEST_SUITE_P(Askers, DeletePendingTable, ::testing::ValuesIn(kAskers),
                         [](const ::testing::TestParamInfo<AskerCase>& info) { return info.param.name; });

}  // namespace
}  // namespace ssio
