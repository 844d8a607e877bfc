#include "win/LastErrorKeeper.h"

#include <gtest/gtest.h>

namespace ssio {
namespace {

// A handle that was valid and is closed: closing it again fails with
// ERROR_INVALID_HANDLE, a real failing close.
HANDLE ClosedEvent() {
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  CloseHandle(event);
  return event;
}

TEST(LastErrorKeeper, KeepsTheErrorAcrossAFailingClose) {
  SetLastError(ERROR_FILE_NOT_FOUND);
  {
    LastErrorKeeper keepError;
    EXPECT_FALSE(CloseHandle(ClosedEvent()));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  }
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
}

TEST(LastErrorKeeper, KeepsNoErrorAsNoError) {
  SetLastError(NO_ERROR);
  {
    LastErrorKeeper keepError;
    EXPECT_EQ(GetFileAttributesW(L"C:\\no such folder\\no such file"), INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(GetLastError(), DWORD(NO_ERROR));
  }
  EXPECT_EQ(GetLastError(), DWORD(NO_ERROR));
}

}  // namespace
}  // namespace ssio
