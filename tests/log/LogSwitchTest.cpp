// Where the ShellExtLog switch is read: under the settings root, in the
// 64-bit registry view. The value types are covered through the module in
// LogHooksTest.
#include "log/LogSwitch.h"

#include <gtest/gtest.h>

#include "win/RegistryKey.h"
#include "log/SettingsRoot.h"
#include "support/RedirectedHive.h"

namespace ssio::test {
namespace {

constexpr const wchar_t* kSettingsKey = L"Software\\Veltaro\\Sync";

class SettingsRootScope {
 public:
  explicit SettingsRootScope(HKEY root) { SetSettingsRoot(root); }
  ~SettingsRootScope() { SetSettingsRoot(HKEY_CURRENT_USER); }
};

TEST(LogSwitch, IsReadUnderTheSettingsRoot) {
  RedirectedHive user(HKEY_CURRENT_USER);
  RedirectedHive machine(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(user.Ok() && machine.Ok());
  ASSERT_TRUE(SetDword(user.Scratch(), kSettingsKey, L"ShellExtLog", 0));
  EXPECT_FALSE(IsLogSwitchedOn());
  {
    SettingsRootScope root(HKEY_LOCAL_MACHINE);
    EXPECT_TRUE(IsLogSwitchedOn()) << "no key under HKLM: on";
    ASSERT_TRUE(SetDword(machine.Scratch(), kSettingsKey, L"ShellExtLog", 0));
    EXPECT_FALSE(IsLogSwitchedOn());
    ASSERT_TRUE(SetDword(user.Scratch(), kSettingsKey, L"ShellExtLog", 1));
    EXPECT_FALSE(IsLogSwitchedOn());
  }
  EXPECT_TRUE(IsLogSwitchedOn());
}

// HKLM\Software has a 32-bit and a 64-bit view on 64-bit Windows (and in a
// 64-bit Wine prefix); the switch is the 64-bit one, whoever reads it. This
// test uses the real HKLM key and removes only what it made.
TEST(LogSwitch, IsReadInThe64BitView) {
  SettingsRootScope root(HKEY_LOCAL_MACHINE);
  struct View {
    REGSAM flag;
    DWORD value;
    bool created = false;
  } views[] = {{KEY_WOW64_64KEY, 0}, {KEY_WOW64_32KEY, 1}};
  bool written = true;
  for (View& view : views) {
    RegistryKey key;
    DWORD disposition = 0;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kSettingsKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS | view.flag, nullptr, key.Put(), &disposition) != ERROR_SUCCESS) {
      key.Abandon();  // a failed create promises nothing about the slot
      written = false;
      continue;
    }
    view.created = disposition == REG_CREATED_NEW_KEY;
    written = written && RegSetValueExW(key.Get(), L"ShellExtLog", 0, REG_DWORD,
                                        reinterpret_cast<const BYTE*>(&view.value), sizeof view.value) == ERROR_SUCCESS;
  }
  bool on = IsLogSwitchedOn();
  for (View& view : views) {
    {
      RegistryKey key;
      if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSettingsKey, 0, KEY_ALL_ACCESS | view.flag, key.Put()) == ERROR_SUCCESS)
        RegDeleteValueW(key.Get(), L"ShellExtLog");
      else
        key.Abandon();
    }
    if (view.created) {
      RegDeleteKeyExW(HKEY_LOCAL_MACHINE, kSettingsKey, view.flag, 0);
      RegDeleteKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Veltaro", view.flag, 0);
    }
  }
  if (!written) GTEST_SKIP() << "HKEY_LOCAL_MACHINE is not writable for this account";
  EXPECT_FALSE(on);
}

}  // namespace
}  // namespace ssio::test
