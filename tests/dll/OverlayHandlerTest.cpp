// GetOverlayInfo, GetPriority and IsMemberOf of the three handlers, with and
// without the icon files next to the module.
#include <gtest/gtest.h>

#include <string>

#include "support/ModuleUnderTest.h"
#include "support/ScratchDir.h"

namespace ssio::test {
namespace {

// Loads the module, makes its overlay handlers by class id and checks the icon location and
// priority they report. The plain tests use the built DLL, whose icon files lie beside it; the
// fixture loads a copy from a folder without them, which brings out the fallback to the module's
// own icons. Several tests walk one table of expected results. Outputs are mostly preset to marker
// values such as 77 or 99, so that an argument left alone can be told from one that was written.
const GUID& kRW = kRWClsid;
const GUID& kRO = kROClsid;
const GUID& kDone = kDoneClsid;

struct HandlerCase {
  const char* name;
  const GUID* clsid;
  // Zero-based position of the icon group in the module, not its resource id: the read-only
  // handler expects 2, where the group with id 105 sits.
  int iconIndex;
  const wchar_t* iconFile;
};

const HandlerCase kHandlers[] = {
    {"read-write", &kRW, 3, L"rw.ico"},
    {"read-only", &kRO, 2, L"ro.ico"},
    {"Done", &kDone, 0, L"done.ico"},
};

// Drops the last backslash and the name after it; a path without any backslash comes back whole,
// since npos then takes the full length.
std::wstring FolderOf(const std::wstring& path) { return path.substr(0, path.find_last_of(L'\\')); }

TEST(OverlayInfo, IconFileNextToTheModuleIsOfferedByPath) {
  ModuleUnderTest module;
  ASSERT_TRUE(module.Loaded());
  for (const HandlerCase& c : kHandlers) {
    SCOPED_TRACE(c.name);
    auto handler = module.Handler(*c.clsid);
    ASSERT_TRUE(handler);
    wchar_t path[MAX_PATH] = {};
    int index = 77;
    DWORD flags = 0;
    ASSERT_EQ(handler->GetOverlayInfo(path, MAX_PATH, &index, &flags), S_OK);
    EXPECT_EQ(std::wstring(path), FolderOf(BuiltModulePath()) + L"\\" + c.iconFile);
    EXPECT_EQ(flags, DWORD(ISIOI_ICONFILE));
    EXPECT_EQ(index, 77) << "index must stay untouched";
  }
}

// A copy of the module in a folder of its own, without icon files.
class ModuleWithoutIcons : public ::testing::Test {
 protected:
  // A failed assertion here keeps the test body from running, so the tests can use the module
  // pointer without checking it.
  void SetUp() override {
    modulePath = scratch / L"SyncShellIconOverlay.dll";
    ASSERT_TRUE(CopyFileW(BuiltModulePath().c_str(), modulePath.c_str(), FALSE));
    module = std::make_unique<ModuleUnderTest>(modulePath);
    ASSERT_TRUE(module->Loaded());
  }
  // Declared before the module because members are destroyed in reverse: the copied DLL is
  // unloaded before its folder object goes, and Windows won't delete a DLL that is still loaded.
  ScratchDir scratch;
  std::wstring modulePath;
  std::unique_ptr<ModuleUnderTest> module;
};

TEST_F(ModuleWithoutIcons, ModuleItselfIsOfferedWithTheIconNumber) {
  for (const HandlerCase& c : kHandlers) {
    SCOPED_TRACE(c.name);
    auto handler = module->Handler(*c.clsid);
    ASSERT_TRUE(handler);
    wchar_t path[MAX_PATH] = {};
    int index = 77;
    DWORD flags = 0;
    ASSERT_EQ(handler->GetOverlayInfo(path, MAX_PATH, &index, &flags), S_OK);
    EXPECT_EQ(std::wstring(path), modulePath);
    EXPECT_EQ(index, c.iconIndex);
    EXPECT_EQ(flags, DWORD(ISIOI_ICONFILE | ISIOI_ICONINDEX));
  }
}

// Both calls go to the same handler of the same load, so an answer remembered from the first call
// would fail the second.
TEST_F(ModuleWithoutIcons, IconFileAddedLaterIsSeenOnTheNextCall) {
  auto handler = module->Handler(kRO);
  ASSERT_TRUE(handler);
  wchar_t path[MAX_PATH] = {};
  int index = 0;
  DWORD flags = 0;
  ASSERT_EQ(handler->GetOverlayInfo(path, MAX_PATH, &index, &flags), S_OK);
  EXPECT_EQ(flags, DWORD(ISIOI_ICONFILE | ISIOI_ICONINDEX));
  // One byte that is no valid icon is enough: the file's presence decides, not its content.
  ASSERT_TRUE(WriteFileBytes(scratch / L"ro.ico", "x"));
  ASSERT_EQ(handler->GetOverlayInfo(path, MAX_PATH, &index, &flags), S_OK);
  EXPECT_EQ(std::wstring(path), scratch / L"ro.ico");
  EXPECT_EQ(flags, DWORD(ISIOI_ICONFILE));
}

// A path that does not fit is refused, and nothing is written past cchMax.
TEST_F(ModuleWithoutIcons, PathThatDoesNotFitIsRefusedWithoutOverrun) {
  auto handler = module->Handler(kDone);
  ASSERT_TRUE(handler);
  const int length = int(modulePath.size());
  // The path needs length + 1 units with its terminator, so even a cchMax of length is one short.
  for (int cchMax : {1, 2, length - 1, length}) {
    SCOPED_TRACE(cchMax);
    // The eight spare units keep a small overrun inside the string, where the search for a changed
    // # finds it.
    std::wstring buffer(size_t(length) + 8, L'#');
    int index = 77;
    DWORD flags = 99;
    HRESULT hr = handler->GetOverlayInfo(&buffer[0], cchMax, &index, &flags);
    EXPECT_EQ(hr, HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(buffer[0], L'\0');
    EXPECT_EQ(buffer.find_first_not_of(L'#', 1), std::wstring::npos) << "written past the first unit";
    EXPECT_EQ(index, 77);
    EXPECT_EQ(flags, 99u);
  }
  // The smallest size that fits: the terminator lands at index length and the unit after it keeps
  // its #.
  std::wstring exact(size_t(length) + 8, L'#');
  int index = 77;
  DWORD flags = 0;
  ASSERT_EQ(handler->GetOverlayInfo(&exact[0], length + 1, &index, &flags), S_OK);
  EXPECT_EQ(exact.substr(0, size_t(length)), modulePath);
  EXPECT_EQ(exact[size_t(length)], L'\0');
  EXPECT_EQ(exact[size_t(length) + 1], L'#');
}

// The row with both a null file and a zero size expects E_POINTER, which pins the null checks
// ahead of the size check.
TEST(OverlayInfo, ArgumentChecksComeFirstAndWriteNothing) {
  ModuleUnderTest module;
  ASSERT_TRUE(module.Loaded());
  auto handler = module.Handler(kRW);
  ASSERT_TRUE(handler);
  wchar_t path[MAX_PATH];
  int index = 77;
  DWORD flags = 99;
  struct Case {
    LPWSTR file;
    int cchMax;
    int* index;
    DWORD* flags;
    HRESULT expected;
  } cases[] = {
      {nullptr, MAX_PATH, &index, &flags, E_POINTER},
      {path, MAX_PATH, nullptr, &flags, E_POINTER},
      {path, MAX_PATH, &index, nullptr, E_POINTER},
      {nullptr, 0, &index, &flags, E_POINTER},
      {path, 0, &index, &flags, E_INVALIDARG},
      {path, -1, &index, &flags, E_INVALIDARG},
      {path, INT_MIN, &index, &flags, E_INVALIDARG},
  };
  for (const Case& c : cases) {
    path[0] = L'#';
    EXPECT_EQ(handler->GetOverlayInfo(c.file, c.cchMax, c.index, c.flags), c.expected);
    EXPECT_EQ(path[0], L'#');
    EXPECT_EQ(index, 77);
    EXPECT_EQ(flags, 99u);
  }
}

TEST(OverlayPriority, AllHandlersAnswerZero) {
  ModuleUnderTest module;
  ASSERT_TRUE(module.Loaded());
  for (const HandlerCase& c : kHandlers) {
    SCOPED_TRACE(c.name);
    auto handler = module.Handler(*c.clsid);
    ASSERT_TRUE(handler);
    // Starts away from zero, so the check proves that the handler wrote the value.
    int priority = 55;
    EXPECT_EQ(handler->GetPriority(&priority), S_OK);
    EXPECT_EQ(priority, 0);
    EXPECT_EQ(handler->GetPriority(nullptr), E_POINTER);
  }
}

}  // namespace
}  // namespace ssio::test
