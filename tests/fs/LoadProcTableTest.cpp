/*
 * Checks how LoadProcTable fills an array of function pointers from one packed string. A group is
 * a library name followed by its function names; an empty name ends the group, and an empty
 * library name ends the table. Slots are counted on across groups, and expected addresses come
 * from GetProcAddress.
 */
#include "fs/LoadProcTable.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace ssio {
namespace {

void* Address(const char* library, const char* function) {
  return reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA(library), function));
}

TEST(LoadProcTable, FillsTheSlotsOfEveryGroupInOrder) {
  void* slots[3] = {};
  // The literal's own closing NUL follows the two written ones and is the empty library name that
  // ends the table.
  ASSERT_TRUE(LoadProcTable(slots, "kernel32.dll\0GetTickCount\0GetVersion\0\0ntdll.dll\0RtlTimeToSecondsSince1970\0\0"));
  EXPECT_EQ(slots[0], Address("kernel32.dll", "GetTickCount"));
  EXPECT_EQ(slots[1], Address("kernel32.dll", "GetVersion"));
  EXPECT_EQ(slots[2], Address("ntdll.dll", "RtlTimeToSecondsSince1970"));
  EXPECT_NE(slots[2], nullptr);
}

TEST(LoadProcTable, AMissingFunctionStoresNullAndTheRestGoesOn) {
  void* marker = &marker;
  void* slots[3] = {marker, marker, marker};
  EXPECT_FALSE(LoadProcTable(slots, "kernel32.dll\0NoSuchFunctionAnywhere\0GetTickCount\0\0ntdll.dll\0NtClose\0\0"));
  EXPECT_EQ(slots[0], nullptr);
  EXPECT_EQ(slots[1], Address("kernel32.dll", "GetTickCount"));
  EXPECT_EQ(slots[2], Address("ntdll.dll", "NtClose"));
}

TEST(LoadProcTable, AMissingLibraryLeavesItsSlotsAndTheFollowingOnes) {
  void* marker = &marker;
  void* slots[3] = {marker, marker, marker};
  // The library that fails to load ends the walk: ntdll.dll is not reached, so slot 2 keeps its
  // marker too.
  EXPECT_FALSE(LoadProcTable(slots, "kernel32.dll\0GetTickCount\0\0no-such-library-ssio.dll\0F\0\0ntdll.dll\0NtClose\0\0"));
  EXPECT_EQ(slots[0], Address("kernel32.dll", "GetTickCount"));
  EXPECT_EQ(slots[1], marker);
  EXPECT_EQ(slots[2], marker);
}

TEST(LoadProcTable, AnEmptyTableLoadsNothing) {
  void* marker = &marker;
  void* slots[1] = {marker};
  EXPECT_TRUE(LoadProcTable(slots, ""));
  EXPECT_EQ(slots[0], marker);
  EXPECT_FALSE(LoadProcTable(nullptr, "kernel32.dll\0GetTickCount\0\0"));
  EXPECT_FALSE(LoadProcTable(slots, nullptr));
}

}  // namespace
}  // namespace ssio
