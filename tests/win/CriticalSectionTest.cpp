// The lock keeps the caller's last error: entering, entering again
// (recursion), leaving, and entering after a wait for another thread leave
// GetLastError() as it was.
#include <gtest/gtest.h>

#include <windows.h>

#include "win/CriticalSection.h"
#include "win/UniqueHandle.h"

namespace ssio {
namespace {

constexpr DWORD kMarker = 0x2BADF00D;

struct Shared {
  CriticalSection section;
  UniqueHandle held{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  UniqueHandle release{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
};

// Holds the lock until told to let go, and a moment longer.
DWORD WINAPI HoldLock(void* p) {
  auto* s = static_cast<Shared*>(p);
  CriticalSectionLock lock(s->section);
  SetEvent(s->held.Get());
  WaitForSingleObject(s->release.Get(), INFINITE);
  Sleep(50);  // still held while the test's thread waits for it
  return 0;
}

TEST(CriticalSection, EnteringAndLeavingKeepTheLastError) {
  CriticalSection section;
  SetLastError(kMarker);
  {
    CriticalSectionLock outer(section);
    EXPECT_EQ(GetLastError(), kMarker);
    CriticalSectionLock inner(section);
    EXPECT_EQ(GetLastError(), kMarker);
  }
  EXPECT_EQ(GetLastError(), kMarker);
}

TEST(CriticalSection, AWaitForAnotherThreadKeepsTheLastError) {
  Shared shared;
  ASSERT_TRUE(shared.held);
  ASSERT_TRUE(shared.release);
  UniqueHandle holder(CreateThread(nullptr, 0, HoldLock, &shared, 0, nullptr));
  ASSERT_TRUE(holder);
  WaitForSingleObject(shared.held.Get(), INFINITE);
  SetEvent(shared.release.Get());
  SetLastError(kMarker);
  {
    CriticalSectionLock lock(shared.section);  // waits for the holder
    EXPECT_EQ(GetLastError(), kMarker);
  }
  EXPECT_EQ(GetLastError(), kMarker);
  WaitForSingleObject(holder.Get(), INFINITE);
}

}  // namespace
}  // namespace ssio
