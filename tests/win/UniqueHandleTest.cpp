// What each handle alias adds to the owner template, whose contract
// tests/win/UniqueOwnerTest.cpp runs for every alias.
#include "win/UniqueHandle.h"

#include <gtest/gtest.h>

#include <utility>

#include "support/ScratchDir.h"

namespace ssio {
namespace {

HANDLE OpenExclusive(const std::wstring& path) {
  return CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
}

TEST(UniqueHandle, ClosesOnceAndKeepsTheLastError) {
  test::ScratchDir scratch;
  std::wstring path = scratch / L"f";
  ASSERT_TRUE(test::WriteFileBytes(path, "x"));
  {
    UniqueHandle owner(OpenExclusive(path));
    ASSERT_TRUE(owner.IsValid());
    UniqueHandle moved(std::move(owner));
    EXPECT_FALSE(owner.IsValid());
    EXPECT_TRUE(moved.IsValid());
    UniqueHandle second(OpenExclusive(path));
    EXPECT_FALSE(second.IsValid());  // the exclusive first one is still open
    SetLastError(ERROR_FILE_EXISTS);
    moved.Reset();
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_EXISTS));
    SetLastError(ERROR_BAD_NETPATH);
  }
  EXPECT_EQ(GetLastError(), DWORD(ERROR_BAD_NETPATH));
  UniqueHandle again(OpenExclusive(path));
  EXPECT_TRUE(again.IsValid());
}

TEST(UniqueHandle, InvalidAndNullMeanNone) {
  UniqueHandle none;
  EXPECT_FALSE(none);
  EXPECT_EQ(none.Get(), INVALID_HANDLE_VALUE);
  UniqueHandle null(nullptr);
  EXPECT_FALSE(null);
}

// A value that was never a handle makes the owner's close fail. (Closing a
// real handle behind the owner's back would do so too, but between the two
// closes the value could be handed to another handle, which the owner would
// then close.) Far above any handle a process is given, a multiple of four
// as handle values are, and not one of the pseudo-handles.
TEST(UniqueHandle, AFailingCloseKeepsTheLastError) {
  HANDLE neverOpened = reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(0x7FFFFFF0));
  DWORD flags = 0;
  ASSERT_FALSE(GetHandleInformation(neverOpened, &flags));
  UniqueHandle owner(neverOpened);
  SetLastError(ERROR_BAD_NETPATH);
  owner.Reset();
  EXPECT_EQ(GetLastError(), DWORD(ERROR_BAD_NETPATH));
}

// A module this program does not load by itself: its name resolves only
// while the owner holds it.
TEST(UniqueModule, FreesTheModuleAndKeepsTheLastError) {
  const wchar_t kName[] = L"SyncShellIconOverlay.dll";
  ASSERT_EQ(GetModuleHandleW(kName), nullptr);
  UniqueModule module(LoadLibraryW((test::ProgramFolder() + L"\\" + kName).c_str()));
  ASSERT_TRUE(module);
  EXPECT_EQ(GetModuleHandleW(kName), module.Get());
  SetLastError(ERROR_MOD_NOT_FOUND);
  module.Reset();
  EXPECT_EQ(GetLastError(), DWORD(ERROR_MOD_NOT_FOUND));
  EXPECT_EQ(GetModuleHandleW(kName), nullptr);
}

}  // namespace
}  // namespace ssio
