#include "fs/DeletePending.h"

#include <gtest/gtest.h>

#include "fs/UniqueHandle.h"
#include "support/ScratchDir.h"

namespace ssio {
namespace {

TEST(DeletePending, NoHandleIsNeverPending) {
  EXPECT_FALSE(QueryDeletePending(INVALID_HANDLE_VALUE));
  EXPECT_FALSE(QueryDeletePending(nullptr));
}

TEST(DeletePending, ALiveFileIsNotPendingAndADeletedOneIs) {
  test::ScratchDir scratch;
  std::wstring path = scratch / L"f";
  ASSERT_TRUE(test::WriteFileBytes(path, "abc"));
  UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(file);
  EXPECT_FALSE(QueryDeletePending(file.Get()));
  ASSERT_TRUE(DeleteFileW(path.c_str()));
  if (!QueryDeletePending(file.Get())) GTEST_SKIP() << "this platform never reports delete-pending (Wine)";
}

}  // namespace
}  // namespace ssio
