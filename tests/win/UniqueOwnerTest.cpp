// The owner template's contract, once for every alias the platform base
// declares: each closes its kind of resource once, keeps the caller's last
// error across the close, moves, and hands out its slot for a call to fill.
#include "win/UniqueOwner.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "support/RedirectedHive.h"
#include "support/ScratchDir.h"
#include "win/RegistryKey.h"
#include "win/UniqueHandle.h"

namespace ssio {
namespace {

// For each alias: how to make a fresh resource of its kind and how to tell
// from outside whether one is still open.
struct KernelHandleKind {
  using Owner = UniqueHandle;
  static HANDLE Make() { return CreateEventW(nullptr, TRUE, FALSE, nullptr); }
  static bool IsOpen(HANDLE handle) {
    DWORD flags = 0;
    return GetHandleInformation(handle, &flags) != 0;
  }
};

struct FindHandleKind {
  using Owner = UniqueFindHandle;
  static HANDLE Make() {
    static test::ScratchDir scratch;
    static bool made = test::WriteFileBytes(scratch / L"a", "");
    WIN32_FIND_DATAW entry;
    return made ? FindFirstFileW((scratch / L"*").c_str(), &entry) : INVALID_HANDLE_VALUE;
  }
  static bool IsOpen(HANDLE search) {
    WIN32_FIND_DATAW entry;
    return FindNextFileW(search, &entry) || GetLastError() != ERROR_INVALID_HANDLE;
  }
};

// A module this program does not load by itself: its name resolves only
// while an owner holds it.
struct ModuleKind {
  using Owner = UniqueModule;
  static HMODULE Make() { return LoadLibraryW((test::ProgramFolder() + L"\\SyncShellIconOverlay.dll").c_str()); }
  static bool IsOpen(HMODULE module) { return GetModuleHandleW(L"SyncShellIconOverlay.dll") == module; }
};

struct RegistryKeyKind {
  using Owner = RegistryKey;
  static HKEY Make() {
    HKEY key = nullptr;
    return RegOpenKeyExW(HKEY_CURRENT_USER, L"Software", 0, KEY_READ, &key) == ERROR_SUCCESS ? key : nullptr;
  }
  static bool IsOpen(HKEY key) {
    DWORD subkeys = 0;
    return RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr) == ERROR_SUCCESS;
  }
};

template <class Kind>
class UniqueOwnerTest : public ::testing::Test {
 protected:
  using Owner = typename Kind::Owner;
  using Value = typename Owner::Value;

  static Value MakeOpen() {
    Value value = Kind::Make();
    EXPECT_TRUE(Kind::IsOpen(value)) << "the resource under test could not be made";
    return value;
  }
};

using Kinds = ::testing::Types<KernelHandleKind, FindHandleKind, ModuleKind, RegistryKeyKind>;
TYPED_TEST_SUITE(UniqueOwnerTest, Kinds);

TYPED_TEST(UniqueOwnerTest, ClosesAtTheEndOfItsLifeAndKeepsTheLastError) {
  typename TestFixture::Value value;
  {
    typename TestFixture::Owner owner(TestFixture::MakeOpen());
    value = owner.Get();
    ASSERT_TRUE(owner);
    SetLastError(ERROR_BAD_NETPATH);
  }
  EXPECT_EQ(GetLastError(), DWORD(ERROR_BAD_NETPATH));
  EXPECT_FALSE(TypeParam::IsOpen(value));
}

TYPED_TEST(UniqueOwnerTest, ResetClosesOnceAndKeepsTheLastError) {
  typename TestFixture::Owner owner(TestFixture::MakeOpen());
  const typename TestFixture::Value value = owner.Get();
  SetLastError(ERROR_FILE_EXISTS);
  owner.Reset();
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_EXISTS));
  EXPECT_FALSE(owner);
  EXPECT_FALSE(TypeParam::IsOpen(value));
  owner.Reset();  // nothing held: nothing closed twice
  EXPECT_FALSE(owner);
}

TYPED_TEST(UniqueOwnerTest, MovingHandsTheResourceOverWithoutClosingIt) {
  typename TestFixture::Owner owner(TestFixture::MakeOpen());
  const typename TestFixture::Value value = owner.Get();
  typename TestFixture::Owner moved(std::move(owner));
  EXPECT_FALSE(owner);
  EXPECT_EQ(moved.Get(), value);
  EXPECT_TRUE(TypeParam::IsOpen(value));
  typename TestFixture::Owner assigned;
  assigned = std::move(moved);
  EXPECT_FALSE(moved);
  EXPECT_EQ(assigned.Get(), value);
  EXPECT_TRUE(TypeParam::IsOpen(value));
}

TYPED_TEST(UniqueOwnerTest, PutClosesWhatIsHeldBeforeTheSlotIsFilled) {
  typename TestFixture::Owner owner(TestFixture::MakeOpen());
  const typename TestFixture::Value first = owner.Get();
  typename TestFixture::Value* slot = owner.Put();
  EXPECT_FALSE(owner);
  EXPECT_FALSE(TypeParam::IsOpen(first));
  *slot = TypeParam::Make();
  EXPECT_TRUE(owner);
  EXPECT_TRUE(TypeParam::IsOpen(owner.Get()));
}

TYPED_TEST(UniqueOwnerTest, ReleaseGivesTheResourceUpOpen) {
  typename TestFixture::Owner owner(TestFixture::MakeOpen());
  const typename TestFixture::Value value = owner.Release();
  EXPECT_FALSE(owner);
  EXPECT_TRUE(TypeParam::IsOpen(value));
  typename TestFixture::Owner again(value);  // closed by this one
}

TYPED_TEST(UniqueOwnerTest, AbandonForgetsWhatAFailedCallLeftInTheSlot) {
  typename TestFixture::Owner owner;
  typename TestFixture::Owner real(TestFixture::MakeOpen());
  *owner.Put() = real.Get();  // as if a failed call had written it
  owner.Abandon();
  EXPECT_FALSE(owner);
  EXPECT_TRUE(TypeParam::IsOpen(real.Get())) << "abandoning closes nothing";
}

}  // namespace
}  // namespace ssio
