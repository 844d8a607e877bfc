/*
 * Moves the pointer of a real 10-byte file and compares both the returned error code and the
 * 64-bit position written back. SetUp gives each test its own file and handle. The moves inside a
 * test build on one another, since FILE_CURRENT counts from where the last successful move ended.
 */
#include "fs/FilePointer.h"

#include <gtest/gtest.h>

#include "win/UniqueHandle.h"
#include "support/ScratchDir.h"

namespace ssio {
namespace {

// A 10-byte file open for reading.
class FilePointer : public ::testing::Test {
 protected:
  void SetUp() override {
    std::wstring path = m_scratch / L"f";
    ASSERT_TRUE(test::WriteFileBytes(path, "0123456789"));
    m_file.Reset(CreateFileW(path.c_str(), GENERIC_READ, 7, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(m_file);
  }

  // Declared before m_file, so the handle is destroyed, and the file closed, before this folder
  // object goes.
  test::ScratchDir m_scratch;
  UniqueHandle m_file;
};

TEST_F(FilePointer, MovesOverTheWhole64BitRange) {
  uint64_t position = 1;
  EXPECT_EQ(MoveFilePointer(m_file.Get(), 0, FILE_END, &position), DWORD(NO_ERROR));
  EXPECT_EQ(position, 10u);
  // The low half 0xFFFFFFFF is what SetFilePointer returns for failure too;
  // only GetLastError() tells them apart.
  SetLastError(ERROR_INVALID_FUNCTION);
  EXPECT_EQ(MoveFilePointer(m_file.Get(), 0xFFFFFFFFll, FILE_BEGIN, &position), DWORD(NO_ERROR));
  EXPECT_EQ(position, 0xFFFFFFFFull);
  EXPECT_EQ(MoveFilePointer(m_file.Get(), (5ll << 32) + 7, FILE_BEGIN, &position), DWORD(NO_ERROR));
  EXPECT_EQ(position, (5ull << 32) + 7);
  // Going back 8 from low half 7 borrows from the high half: 5:00000007 becomes 4:FFFFFFFF, again
  // the low half that looks like failure.
  EXPECT_EQ(MoveFilePointer(m_file.Get(), -8, FILE_CURRENT, &position), DWORD(NO_ERROR));
  EXPECT_EQ(position, (5ull << 32) - 1);
}

TEST_F(FilePointer, FailuresGiveTheSystemError) {
  uint64_t position = 3;
  EXPECT_EQ(MoveFilePointer(m_file.Get(), -1, FILE_BEGIN, &position), DWORD(ERROR_NEGATIVE_SEEK));
  EXPECT_EQ(position, 3u) << "untouched on failure";
  EXPECT_NE(MoveFilePointer(INVALID_HANDLE_VALUE, 0, FILE_BEGIN), DWORD(NO_ERROR));
}

}  // namespace
}  // namespace ssio
