// DllInstall of the built module with HKEY_LOCAL_MACHINE redirected to a
// scratch key: what an installer writes and removes.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "overlay/HandlerFacts.h"
#include "ssio/Version.h"
#include "support/ModuleUnderTest.h"
#include "support/RedirectedHive.h"
#include "support/ScratchDir.h"

namespace ssio::test {
namespace {

using DllInstallFn = HRESULT(STDAPICALLTYPE*)(BOOL, PCWSTR);
using PlainFn = HRESULT(STDAPICALLTYPE*)();
using GetExtVersionFn = HRESULT(STDAPICALLTYPE*)(DWORD*);

// Ends in a backslash, so an overlay name can be appended directly.
const wchar_t kOverlayKeys[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\ShellIconOverlayIdentifiers\\";
// Index i means the same handler here and in kOverlayNames (RW, RO, Done), so the two lists must
// be kept in the same order.
const wchar_t* const kClsids[] = {L"{581FFA02-FC33-0003-0402-95003A5CDE89}", L"{581FFA03-FC33-0003-0402-95003A5CDE89}",
                                  L"{581FFA04-FC33-0003-0402-95003A5CDE89}"};
// "!Veltaro Sync 2.4.3RW" and so on, with the configured version.
const wchar_t* const kOverlayNames[] = {L"!Veltaro Sync " SSIO_VERSION_WIDE_TEXT L"RW",
                                         L"!Veltaro Sync " SSIO_VERSION_WIDE_TEXT L"RO",
                                         L"!Veltaro Sync " SSIO_VERSION_WIDE_TEXT L"Done"};
// The expected texts stay this test's own; a handler added to the table
// without them here stops the build of the test.
static_assert(std::size(kClsids) == kHandlerCount && std::size(kOverlayNames) == kHandlerCount,
              "one expected class identifier and overlay name per row of the handler table");

// The four values an installation writes for each handler, for a module
// registered as path.
std::vector<RegistryValue> ExpectedValues(const std::wstring& path) {
  std::vector<RegistryValue> values;
  for (size_t i = 0; i < kHandlerCount; ++i) {
    std::wstring classKey = std::wstring(L"Software\\Classes\\CLSID\\") + kClsids[i];
    values.push_back({classKey, L"", REG_SZ, SzData(kOverlayNames[i])});
    values.push_back({classKey + L"\\InprocServer32", L"", REG_SZ, SzData(path)});
    values.push_back({classKey + L"\\InprocServer32", L"ThreadingModel", REG_SZ, SzData(L"Apartment")});
    // The overlay key points back to the class: its default value is the class identifier, while
    // the class key's default value is the overlay name.
    values.push_back({std::wstring(kOverlayKeys) + kOverlayNames[i], L"", REG_SZ, SzData(kClsids[i])});
  }
  // Vectors compare element by element, so the expected values are sorted instead of staying
  // grouped by handler; otherwise equal sets could differ by order alone.
  std::sort(values.begin(), values.end());
  return values;
}

// The order of the members matters. The hive is constructed before SetUp loads the module, so the
// module meets the redirected key from the start, and since members are destroyed in reverse, the
// module goes before the redirection ends.
class Registration : public ::testing::Test {
 protected:
  // The new module is constructed before the assignment releases the old one, so a test that needs
  // the old one gone first calls module.reset(). The install pointer leads into the loaded module
  // and must not be called between a reset and the next Load.
  void Load(const std::wstring& path = BuiltModulePath()) {
    module = std::make_unique<ModuleUnderTest>(path);
    ASSERT_TRUE(module->Loaded());
    install = module->ExportAs<DllInstallFn>("DllInstall");
    ASSERT_NE(install, nullptr);
  }
  void SetUp() override {
    ASSERT_TRUE(hive.Ok());
    Load();
  }
  RedirectedHive hive{HKEY_LOCAL_MACHINE};
  std::unique_ptr<ModuleUnderTest> module;
  DllInstallFn install = nullptr;
};

// Comparing the whole hive, twelve values for three handlers, also catches a value too many, not
// just a missing or wrong one.
TEST_F(Registration, InstallWritesExactlyTheFourValuesOfEachHandler) {
  ASSERT_EQ(install(TRUE, L"S"), S_OK);
  EXPECT_EQ(AllValues(hive.Scratch()), ExpectedValues(BuiltModulePath()));
}

TEST_F(Registration, SecondInstallWritesTheSameValues) {
  ASSERT_EQ(install(TRUE, nullptr), S_OK);
  ASSERT_EQ(install(TRUE, nullptr), S_OK);
  EXPECT_EQ(AllValues(hive.Scratch()), ExpectedValues(BuiltModulePath()));
}

TEST_F(Registration, InstallReplacesStaleValuesOfOurKeys) {
  // Plants another path in the second handler's server key before the install, which therefore has
  // to overwrite an existing value, not merely create missing ones.
  std::wstring serverKey = std::wstring(L"Software\\Classes\\CLSID\\") + kClsids[1] + L"\\InprocServer32";
  ASSERT_TRUE(SetString(HKEY_LOCAL_MACHINE, serverKey.c_str(), L"", L"C:\\old\\place.dll"));
  ASSERT_EQ(install(TRUE, nullptr), S_OK);
  EXPECT_EQ(AllValues(hive.Scratch()), ExpectedValues(BuiltModulePath()));
}

TEST_F(Registration, LowerCaseSAndNoCommandLineWriteTheSameEntries) {
  // The cast is needed because a bare nullptr has a type of its own, and the braced list must
  // deduce one type for its elements.
  for (const wchar_t* commandLine : {L"S", L"s", L"", static_cast<const wchar_t*>(nullptr), L"S "}) {
    ASSERT_EQ(install(TRUE, commandLine), S_OK);
    EXPECT_EQ(AllValues(hive.Scratch()), ExpectedValues(BuiltModulePath()));
    // Emptying the registry after each round keeps the next one from passing on values that the
    // previous command line wrote.
    ASSERT_EQ(install(FALSE, commandLine), S_OK);
  }
}

TEST_F(Registration, RemovalLeavesNoneOfOurKeysAndKeepsForeignOnes) {
  ASSERT_TRUE(SetString(HKEY_LOCAL_MACHINE, L"Software\\Classes\\CLSID\\{00000000-0000-0000-0000-000000000001}", L"", L"x"));
  ASSERT_EQ(install(TRUE, nullptr), S_OK);
  ASSERT_EQ(install(FALSE, nullptr), S_OK);
  // Walks the keys and not just the values, since a key left behind without values would not show
  // in AllValues.
  for (const std::wstring& key : AllKeys(hive.Scratch())) {
    for (size_t i = 0; i < kHandlerCount; ++i) {
      EXPECT_EQ(key.find(kClsids[i]), std::wstring::npos) << key.size();
      EXPECT_EQ(key.find(kOverlayNames[i]), std::wstring::npos);
    }
  }
  EXPECT_EQ(AllValues(hive.Scratch()).size(), 1u) << "the foreign class key must stay";
}

TEST_F(Registration, RemovalOnACleanRegistrySucceeds) {
  EXPECT_EQ(install(FALSE, nullptr), S_OK);
  EXPECT_TRUE(AllValues(hive.Scratch()).empty());
}

TEST_F(Registration, RemovalPassesOverAClassKeyWithForeignSubkeys) {
  ASSERT_EQ(install(TRUE, nullptr), S_OK);
  // A subkey that the install did not write, below the first handler's class key.
  std::wstring foreign = std::wstring(L"Software\\Classes\\CLSID\\") + kClsids[0] + L"\\Foreign";
  ASSERT_TRUE(SetString(HKEY_LOCAL_MACHINE, foreign.c_str(), L"", L"x"));
  ASSERT_EQ(install(FALSE, nullptr), S_OK);
  // The class key with the foreign subkey stays; everything else is gone.
  std::vector<RegistryValue> left = AllValues(hive.Scratch());
  // The two are the default value of the class key and that of its Foreign subkey.
  ASSERT_EQ(left.size(), 2u);
}

TEST_F(Registration, KeyThatCannotBeCreatedStopsTheInstallWithEFail) {
  // Unloads the module that SetUp loaded, so that the one under test is loaded after the second
  // redirection is in place.
  module.reset();
  // Windows refuses to create a non-volatile key below a volatile one, which makes the install's
  // first key creation fail without any change of access rights.
  RedirectedHive volatileHive(HKEY_LOCAL_MACHINE, /*volatileRoot=*/true);
  ASSERT_TRUE(volatileHive.Ok());
  Load();
  EXPECT_EQ(install(TRUE, L"S"), E_FAIL);
  EXPECT_TRUE(AllValues(volatileHive.Scratch()).empty());
  // Removal must still succeed after the failed install, with nothing there to remove.
  EXPECT_EQ(install(FALSE, nullptr), S_OK);
}

// Both exports report success without touching the registry: nothing appears after registering,
// and the entries that DllInstall wrote survive unregistering.
TEST_F(Registration, RegisterAndUnregisterServerChangeNothing) {
  auto registerServer = module->ExportAs<PlainFn>("DllRegisterServer");
  auto unregisterServer = module->ExportAs<PlainFn>("DllUnregisterServer");
  ASSERT_TRUE(registerServer && unregisterServer);
  EXPECT_EQ(registerServer(), S_OK);
  EXPECT_TRUE(AllValues(hive.Scratch()).empty());
  ASSERT_EQ(install(TRUE, nullptr), S_OK);
  EXPECT_EQ(unregisterServer(), S_OK);
  EXPECT_EQ(AllValues(hive.Scratch()), ExpectedValues(BuiltModulePath()));
}

TEST_F(Registration, GetExtVersionAnswersOne) {
  auto getExtVersion = module->ExportAs<GetExtVersionFn>("GetExtVersion");
  ASSERT_NE(getExtVersion, nullptr);
  DWORD version = 0;
  EXPECT_EQ(getExtVersion(&version), S_OK);
  EXPECT_EQ(version, 1u);
  EXPECT_EQ(getExtVersion(nullptr), E_POINTER);
}

// A staged update, Name_new.dll, registers the final name Name.dll; only the
// exact lower-case suffix counts.
TEST_F(Registration, StagedModuleRegistersItsFinalName) {
  // Drops the module from SetUp; each round below loads its own copy from the scratch folder.
  module.reset();
  ScratchDir scratch;
  struct Case {
    const wchar_t* file;
    const wchar_t* registered;
  } cases[] = {
      {L"SyncShellIconOverlay_new.dll", L"SyncShellIconOverlay.dll"},
      {L"X_NEW.DLL", L"X_NEW.DLL"},
      {L"X_new.dll.dll", L"X_new.dll.dll"},
  };
  // Only the first file name ends in exactly "_new.dll" and loses the "_new". "X_NEW.DLL" differs
  // in case, and "X_new.dll.dll" ends in ".dll.dll", so both are registered as they are.
  for (const Case& c : cases) {
    std::wstring file = scratch / c.file;
    ASSERT_TRUE(CopyFileW(BuiltModulePath().c_str(), file.c_str(), FALSE));
    Load(file);
    ASSERT_EQ(install(TRUE, nullptr), S_OK);
    // In the first case no file of the registered name exists in the scratch folder, so the
    // install must succeed without it.
    EXPECT_EQ(AllValues(hive.Scratch()), ExpectedValues(scratch / c.registered));
    ASSERT_EQ(install(FALSE, nullptr), S_OK);
    // Windows does not delete a DLL that is still loaded, so the copy is released before
    // ScratchDir removes the folder.
    module.reset();
  }
}

}  // namespace
}  // namespace ssio::test
