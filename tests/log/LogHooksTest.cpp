// The log of the built module, seen from outside: created at the first
// DllGetClassObject, a line for every handler QueryInterface, the
// ShellExtLog switch re-read whenever the object count changes, and the
// settings root that DllInstall "S" moves to HKEY_LOCAL_MACHINE.
#include <gtest/gtest.h>

#include <memory>

#include "LogFolder.h"
#include "support/ModuleUnderTest.h"

namespace ssio::test {
namespace {

const GUID& kRW = kRWClsid;
const GUID& kDone = kDoneClsid;

const std::wstring kStart = L"=== start ===";
const std::wstring kEnd = L"==== end ====";
// The text the module logs for a handler's QueryInterface; the comparisons below need it to the
// letter.
const std::wstring kQueryInterface = L"IconOverlayBase::QueryInterface";

// Reads the file afresh at each call. A missing file gives an empty list, so tests that expect no
// file check exists instead.
std::vector<std::wstring> Messages(const std::wstring& path) {
  std::vector<std::wstring> messages;
  for (const std::wstring& line : ReadLog(path).lines) messages.push_back(MessageOf(line));
  return messages;
}

// The folder is redirected before the module is loaded, and the module is unloaded before the
// redirection ends. Holding the module by pointer lets a test unload it early to see the end
// marker; the reset in TearDown then does nothing.
class ModuleLog : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.Ok());
    module = std::make_unique<ModuleUnderTest>();
    ASSERT_TRUE(module->Loaded());
  }
  void TearDown() override { module.reset(); }

  // Every factory made and released changes the object count twice.
  void ChurnFactory() { module->Factory(kRW).Reset(); }

  LogFolder folder;
  std::unique_ptr<ModuleUnderTest> module;
};

TEST_F(ModuleLog, CreatedAtFirstUseAndEndedAtUnload) {
  EXPECT_FALSE(ReadLog(folder.LogPath()).exists) << "loading alone makes no log";
  void* ppv = nullptr;
  // Even a request that fails is a first use.
  EXPECT_EQ(module->GetClassObject(GUID_NULL, IID_IClassFactory, &ppv), CLASS_E_CLASSNOTAVAILABLE);
  LogContent log = ReadLog(folder.LogPath());
  ASSERT_TRUE(log.exists);
  EXPECT_TRUE(log.wellFormed);
  EXPECT_EQ(Messages(folder.LogPath()), (std::vector<std::wstring>{kStart}));

  module.reset();
  EXPECT_EQ(Messages(folder.LogPath()), (std::vector<std::wstring>{kStart, kEnd}));
}

TEST_F(ModuleLog, EveryHandlerQueryInterfaceIsALine) {
  // Creating the handler already costs one QueryInterface, which is the first of the four lines
  // expected at the end; the three calls below add the others, whether they succeed or fail.
  ComRef<IShellIconOverlayIdentifier> handler = module->Handler(kDone);
  ASSERT_TRUE(handler);
  ComRef<IUnknown> unknown;
  EXPECT_EQ(handler->QueryInterface(IID_IUnknown, unknown.Out()), S_OK);
  ComRef<IClassFactory> refused;
  EXPECT_EQ(handler->QueryInterface(IID_IClassFactory, refused.Out()), E_NOINTERFACE);
  // Logged before the argument check.
  EXPECT_EQ(handler->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
  EXPECT_EQ(Messages(folder.LogPath()),
            (std::vector<std::wstring>{kStart, kQueryInterface, kQueryInterface, kQueryInterface, kQueryInterface}));
}

// One state of the ShellExtLog value and whether the log is on with it. The raw bytes and the type
// are kept apart so that the same zero can be stored as a number or as binary data.
struct SwitchCase {
  const char* name;
  DWORD type;  // REG_NONE: no value at all
  std::vector<BYTE> data;
  bool on;
};

class ModuleLogSwitch : public ModuleLog, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(ModuleLogSwitch, DecidesWhetherAnyFileIsWritten) {
  const SwitchCase& c = GetParam();
  // The module is loaded by now, but it reads the switch only at the first class object request,
  // so a value written here still decides.
  if (c.type != REG_NONE) {
    ASSERT_EQ(RegSetKeyValueW(folder.CurrentUser(), kSettingsKey, L"ShellExtLog", c.type, c.data.data(),
                              static_cast<DWORD>(c.data.size())),
              ERROR_SUCCESS);
  }
  ComRef<IShellIconOverlayIdentifier> handler = module->Handler(kRW);
  ASSERT_TRUE(handler);
  // The handler must be released before the unload, since its code lives in the module.
  handler.Reset();
  module.reset();
  if (c.on) {
    EXPECT_EQ(Messages(folder.LogPath()), (std::vector<std::wstring>{kStart, kQueryInterface, kEnd}));
  } else {
    EXPECT_FALSE(ReadLog(folder.LogPath()).exists);
  }
}

// The value's bytes in memory order, so 1 becomes 01 00 00 00.
std::vector<BYTE> Dword(DWORD value) {
  const BYTE* p = reinterpret_cast<const BYTE*>(&value);
  return std::vector<BYTE>(p, p + sizeof value);
}

// Only a REG_DWORD of 0 turns the log off. A missing value or a zero of another type leaves it on,
// and 0x80000000 shows that a number with just the top bit set counts as on.
INSTANTIATE_TEST_SUITE_P(
    Values, ModuleLogSwitch,
    ::testing::Values(SwitchCase{"Absent", REG_NONE, {}, true}, SwitchCase{"DwordZero", REG_DWORD, Dword(0), false},
                      SwitchCase{"DwordOne", REG_DWORD, Dword(1), true},
                      SwitchCase{"DwordOther", REG_DWORD, Dword(0x80000000u), true},
                      SwitchCase{"StringZero", REG_SZ, SzData(L"0"), true},
                      SwitchCase{"BinaryZero", REG_BINARY, Dword(0), true}),
    [](const ::testing::TestParamInfo<SwitchCase>& info) { return std::string(info.param.name); });

TEST_F(ModuleLog, TurningTheSwitchOffAndOnWritesTheMarkers) {
  // The first request opens the log with the switch absent, which gives the first start marker.
  ChurnFactory();
  // Writing the value changes nothing by itself; the module notices it when the object count next
  // changes.
  ASSERT_TRUE(SetDword(folder.CurrentUser(), kSettingsKey, L"ShellExtLog", 0));
  module->Handler(kRW).Reset();  // not logged: the factory's birth turns the log off
  EXPECT_EQ(Messages(folder.LogPath()), (std::vector<std::wstring>{kStart, kEnd}));

  ASSERT_TRUE(SetDword(folder.CurrentUser(), kSettingsKey, L"ShellExtLog", 1));
  // The new factory makes the module read the switch again and write the second start marker, so
  // the handler after it is logged.
  ChurnFactory();
  module->Handler(kRW).Reset();
  EXPECT_EQ(Messages(folder.LogPath()), (std::vector<std::wstring>{kStart, kEnd, kStart, kQueryInterface}));
}

// DllInstall with the command line "S" moves the switch to
// HKEY_LOCAL_MACHINE, for installs and removals alike; "s" does not.
struct InstallCase {
  const char* name;
  BOOL install;
  const wchar_t* commandLine;
  bool movesRoot;
};

class ModuleLogSettingsRoot : public ModuleLog, public ::testing::WithParamInterface<InstallCase> {
 protected:
  // Constructed before SetUp runs, so both hives are redirected by the time the module is loaded.
  RedirectedHive machine{HKEY_LOCAL_MACHINE};
};

TEST_P(ModuleLogSettingsRoot, DllInstallDecidesWhichHiveHoldsTheSwitch) {
  const InstallCase& c = GetParam();
  ASSERT_TRUE(machine.Ok());
  using DllInstallFn = HRESULT(STDAPICALLTYPE*)(BOOL, LPCWSTR);
  auto dllInstall = module->ExportAs<DllInstallFn>("DllInstall");
  ASSERT_NE(dllInstall, nullptr);
  // Opens the log under the user's settings first, so the call below meets a log that is already
  // on.
  ChurnFactory();
  EXPECT_EQ(dllInstall(c.install, c.commandLine), S_OK);
  // The zero goes to the machine hive alone, and the user hive has no value, which means on. The
  // log can therefore turn off only if the module now reads HKEY_LOCAL_MACHINE.
  ASSERT_TRUE(SetDword(machine.Scratch(), kSettingsKey, L"ShellExtLog", 0));
  ChurnFactory();
  // Adds a line only if the log is still on, which is what tells the two outcomes apart.
  module->Handler(kRW).Reset();
  if (c.movesRoot) {
    EXPECT_EQ(Messages(folder.LogPath()), (std::vector<std::wstring>{kStart, kEnd}));
  } else {
    EXPECT_EQ(Messages(folder.LogPath()), (std::vector<std::wstring>{kStart, kQueryInterface}));
  }
}

// The first two rows differ only in the install flag and the first and last only in the letter's
// case, so a failing row points to the argument that was misread.
INSTANTIATE_TEST_SUITE_P(Calls, ModuleLogSettingsRoot,
                         ::testing::Values(InstallCase{"InstallS", TRUE, L"S", true},
                                           InstallCase{"RemoveS", FALSE, L"S", true},
                                           InstallCase{"InstallLowerS", TRUE, L"s", false}),
                         [](const ::testing::TestParamInfo<InstallCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace ssio::test
