#include "win/RegistryKey.h"

#include <gtest/gtest.h>

#include <utility>

#include "support/RedirectedHive.h"

namespace ssio {
namespace {

// Whether key is still an open handle of this process.
bool IsOpen(HKEY key) {
  DWORD subkeys = 0;
  return RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr) == ERROR_SUCCESS;
}

class RegistryKeyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(hive.Ok());
    ASSERT_TRUE(test::SetDword(HKEY_LOCAL_MACHINE, L"Software\\A", L"v", 1));
    ASSERT_TRUE(test::SetDword(HKEY_LOCAL_MACHINE, L"Software\\B", L"v", 2));
  }
  test::RedirectedHive hive{HKEY_LOCAL_MACHINE};
};

TEST_F(RegistryKeyTest, PutClosesTheKeyHeldBeforeReceivingTheNext) {
  RegistryKey key;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\A", 0, KEY_READ, key.Put()), ERROR_SUCCESS);
  const HKEY first = key.Get();
  ASSERT_TRUE(IsOpen(first));
  HKEY* slot = key.Put();
  EXPECT_EQ(*slot, nullptr);
  EXPECT_FALSE(IsOpen(first));
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\B", 0, KEY_READ, slot), ERROR_SUCCESS);
  DWORD value = 0;
  DWORD size = sizeof value;
  EXPECT_EQ(RegQueryValueExW(key.Get(), L"v", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(value, 2u);
}

TEST_F(RegistryKeyTest, ClosesOnceAndKeepsTheLastError) {
  HKEY raw = nullptr;
  {
    RegistryKey key = OpenKeyForRead(HKEY_LOCAL_MACHINE, L"Software\\A");
    ASSERT_TRUE(key);
    raw = key.Get();
    RegistryKey moved(std::move(key));
    EXPECT_FALSE(key);
    EXPECT_EQ(moved.Get(), raw);
    SetLastError(ERROR_FILE_EXISTS);
  }
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_EXISTS));
  EXPECT_FALSE(IsOpen(raw));
}

TEST_F(RegistryKeyTest, AKeyThatCannotBeOpenedIsEmpty) {
  RegistryKey key = OpenKeyForRead(HKEY_LOCAL_MACHINE, L"Software\\Missing");
  EXPECT_FALSE(key);
  EXPECT_EQ(key.Get(), nullptr);
}

}  // namespace
}  // namespace ssio
