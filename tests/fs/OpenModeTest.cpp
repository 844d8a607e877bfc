#include "fs/OpenMode.h"

#include <gtest/gtest.h>

namespace ssio {
namespace {

TEST(OpenMode, RowsAreTheCreateFileArgumentsOfEachMode) {
  const OpenModeRow expected[] = {
      {0x80000000, 3, 0x80, false},     {0xC0000000, 4, 0x80000080, true}, {0x80000000, 3, 0x80, false},
      {0x80000000, 3, 0x08000080, false}, {0x80000000, 3, 0x08000080, false}, {0x80000000, 3, 0x80, false},
      {0xC0000000, 4, 0x80, true},      {0xC0000000, 2, 0x08000080, true}, {0, 3, 0x02000080, false},
      {0x40000000, 4, 0x80, true},      {0xC0000000, 3, 0x02000080, true},
  };
  for (int32_t mode = 0; mode <= 10; ++mode) {
    const OpenModeRow* row = FindOpenMode(mode);
    ASSERT_NE(row, nullptr) << mode;
    EXPECT_EQ(row->access, expected[mode].access) << mode;
    EXPECT_EQ(row->disposition, expected[mode].disposition) << mode;
    EXPECT_EQ(row->flags, expected[mode].flags) << mode;
    EXPECT_EQ(row->writable, expected[mode].writable) << mode;
    EXPECT_EQ(row->writable, (row->access & GENERIC_WRITE) != 0) << mode;
    EXPECT_EQ(IsWritableMode(mode), expected[mode].writable) << mode;
  }
  EXPECT_EQ(kOpenShareMode, 7u);
}

// Added for the log: append-only access, writable without GENERIC_WRITE.
TEST(OpenMode, AppendDataRowWritesOnlyAtTheEnd) {
  const OpenModeRow* row = FindOpenMode(kOpenModeAppendData);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->access, DWORD(FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE));
  EXPECT_EQ(row->disposition, DWORD(OPEN_ALWAYS));
  EXPECT_EQ(row->flags, DWORD(FILE_ATTRIBUTE_NORMAL));
  EXPECT_TRUE(IsWritableMode(kOpenModeAppendData));
}

TEST(OpenMode, NumbersOutsideTheTableHaveNoRow) {
  for (int32_t mode : {-1, 12, 13, 1000, INT32_MIN, INT32_MAX}) {
    EXPECT_EQ(FindOpenMode(mode), nullptr) << mode;
    EXPECT_FALSE(IsWritableMode(mode)) << mode;
  }
}

}  // namespace
}  // namespace ssio
