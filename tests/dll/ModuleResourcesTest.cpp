// What the built file carries: its exports, its version resource and icon
// groups laid out so that the handlers' fallback indexes pick the right
// images.
#include <gtest/gtest.h>

#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "win/UniqueHandle.h"
#include "win/UniqueOwner.h"
#include "overlay/HandlerFacts.h"
#include "ssio/Version.h"
#include "support/ModuleUnderTest.h"
#include "support/ScratchDir.h"

namespace ssio::test {
namespace {

// Every export of the .def, under the undecorated name Explorer, regsvr32
// and the installer look up.
TEST(ModuleFile, ExportsEveryEntryPointUndecorated) {
  ModuleUnderTest module;
  ASSERT_TRUE(module.Loaded());
  for (const char* name : {"DllGetClassObject", "DllCanUnloadNow", "DllInstall", "DllRegisterServer",
                           "DllUnregisterServer", "GetExtVersion"}) {
    EXPECT_NE(module.Export(name), nullptr) << name;
  }
}

struct IconTraits {
  using Value = HICON;
  static Value None() { return nullptr; }
  static bool IsNone(Value value) { return value == nullptr; }
  static void Close(Value value) { DestroyIcon(value); }
};
using UniqueIcon = UniqueOwner<IconTraits>;

std::wstring VersionString(const std::vector<char>& info, const wchar_t* name) {
  wchar_t* value = nullptr;
  UINT length = 0;
  std::wstring query = std::wstring(L"\\StringFileInfo\\040904b0\\") + name;
  if (!VerQueryValueW(info.data(), query.c_str(), reinterpret_cast<void**>(&value), &length)) return {};
  return value;
}

// The build's version, 2.4.3 unless configured with -DSSIO_VERSION, and
// its build number.
TEST(ModuleFile, CarriesTheConfiguredVersion) {
  std::wstring path = BuiltModulePath();
  DWORD size = GetFileVersionInfoSizeW(path.c_str(), nullptr);
  ASSERT_GT(size, 0u);
  std::vector<char> info(size);
  ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, info.data()));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  EXPECT_EQ(fixed->dwFileVersionMS, DWORD(MAKELONG(kVersionMinor, kVersionMajor)));
  EXPECT_EQ(HIWORD(fixed->dwFileVersionLS), kVersionPatch);
  EXPECT_EQ(LOWORD(fixed->dwFileVersionLS), SSIO_VERSION_BUILD);
  EXPECT_EQ(fixed->dwProductVersionMS, DWORD(MAKELONG(kVersionMinor, kVersionMajor)));
  EXPECT_EQ(HIWORD(fixed->dwProductVersionLS), kVersionPatch);
  EXPECT_EQ(VersionString(info, L"ProductName"), L"Veltaro Sync");
  EXPECT_EQ(VersionString(info, L"FileVersion"), L"" SSIO_FILE_VERSION_TEXT);
  EXPECT_EQ(VersionString(info, L"LegalCopyright"), L"" SSIO_COPYRIGHT_TEXT);
  EXPECT_EQ(VersionString(info, L"ProductVersion"), kVersionText);
  EXPECT_EQ(VersionString(info, L"OriginalFilename"), L"SyncShellIconOverlay.dll");
  EXPECT_FALSE(VersionString(info, L"FileDescription").empty());
}

BOOL CALLBACK CollectGroup(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR param) {
  auto* ids = reinterpret_cast<std::vector<int>*>(param);
  ids->push_back(IS_INTRESOURCE(name) ? int(reinterpret_cast<ULONG_PTR>(name)) : -1);
  return TRUE;
}

TEST(ModuleFile, IconGroupsSitAtTheFallbackPositions) {
  UniqueModule module(LoadLibraryExW(BuiltModulePath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
  ASSERT_TRUE(module);
  std::vector<int> ids;
  EnumResourceNamesW(module.Get(), RT_GROUP_ICON, CollectGroup, reinterpret_cast<LONG_PTR>(&ids));
  module.Reset();
  ASSERT_EQ(ids.size(), 4u);
  EXPECT_EQ(ids[0], 103);  // index 0: Done
  EXPECT_EQ(ids[2], 105);  // index 2: read-only folder
  EXPECT_EQ(ids[3], 106);  // index 3: read-write folder
  // And each row of the handler table finds its own group at its index.
  for (const HandlerFacts& facts : kHandlerFacts) {
    ASSERT_LT(size_t(facts.iconNumber), ids.size());
    EXPECT_EQ(ids[facts.iconNumber], facts.iconResourceId) << facts.iconNumber;
  }
}

// The 32x32 pixels of an icon, drawn on white so that alpha counts too.
std::vector<COLORREF> Pixels(HICON icon) {
  const int size = 32;
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, size, size);
  HGDIOBJ old = SelectObject(dc, bitmap);
  RECT all = {0, 0, size, size};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  DrawIconEx(dc, 0, 0, icon, size, size, 0, nullptr, DI_NORMAL);
  std::vector<COLORREF> pixels;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) pixels.push_back(GetPixel(dc, x, y));
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  return pixels;
}

TEST(ModuleFile, ExtractIconByFallbackIndexShowsTheIntendedImage) {
  const std::wstring module = BuiltModulePath();
  ASSERT_EQ(ExtractIconExW(module.c_str(), -1, nullptr, nullptr, 0), 4u);
  // Each handler's fallback index in the module against its icon file.
  for (const HandlerFacts& c : kHandlerFacts) {
    SCOPED_TRACE(c.iconNumber);
    UniqueIcon fromModule;
    ASSERT_EQ(ExtractIconExW(module.c_str(), c.iconNumber, fromModule.Put(), nullptr, 1), 1u);
    std::wstring file = ProgramFolder() + L"\\" + c.iconFile;
    UniqueIcon fromFile(static_cast<HICON>(LoadImageW(nullptr, file.c_str(), IMAGE_ICON, 32, 32, LR_LOADFROMFILE)));
    ASSERT_TRUE(fromFile);
    EXPECT_EQ(Pixels(fromModule.Get()), Pixels(fromFile.Get()));
  }
}

}  // namespace
}  // namespace ssio::test
