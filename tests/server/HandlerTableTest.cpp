// The built module against the handler table's source, res/handlers.tsv:
// what DllInstall registers and which icon groups the module carries must
// be exactly the file's rows, so that the setup program and the MSI, which
// take their registration from the same file, write what the module does.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "overlay/HandlerFacts.h"
#include "ssio/Version.h"
#include "support/ModuleUnderTest.h"
#include "support/RedirectedHive.h"

namespace ssio::test {
namespace {

using DllInstallFn = HRESULT(STDAPICALLTYPE*)(BOOL, PCWSTR);

struct Row {
  std::wstring classId, suffix, iconFile;
  int iconNumber = 0, overlayKind = 0, iconId = 0;
};

std::wstring Widen(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// The rows as the release scripts read them: tab-separated, # comments.
std::vector<Row> TableRows() {
  std::vector<Row> rows;
  std::ifstream in(SSIO_HANDLER_TABLE_PATH);
  EXPECT_TRUE(in.is_open()) << SSIO_HANDLER_TABLE_PATH;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields;
    std::stringstream split(line);
    for (std::string field; std::getline(split, field, '\t');) fields.push_back(field);
    EXPECT_EQ(fields.size(), 9u) << line;
    if (fields.size() != 9) continue;
    rows.push_back({Widen(fields[1]), Widen(fields[2]), Widen(fields[5]), std::stoi(fields[3]), std::stoi(fields[4]),
                    std::stoi(fields[7])});
  }
  return rows;
}

std::wstring Text(const GUID& id) {
  wchar_t text[40] = {};
  StringFromGUID2(id, text, 40);
  return text;
}

TEST(HandlerTable, CompiledTableIsTheFilesRows) {
  std::vector<Row> rows = TableRows();
  ASSERT_EQ(rows.size(), kHandlerCount);
  for (size_t i = 0; i < rows.size(); ++i) {
    const HandlerFacts& facts = kHandlerFacts[i];
    EXPECT_EQ(Text(facts.classId), rows[i].classId);
    EXPECT_EQ(std::wstring(facts.nameSuffix), rows[i].suffix);
    EXPECT_EQ(std::wstring(facts.iconFile), rows[i].iconFile);
    EXPECT_EQ(facts.iconNumber, rows[i].iconNumber);
    EXPECT_EQ(facts.overlayKind, rows[i].overlayKind);
    EXPECT_EQ(facts.iconResourceId, rows[i].iconId);
  }
}

TEST(HandlerTable, BuiltModuleRegistersEveryRowAndNothingElse) {
  RedirectedHive hive{HKEY_LOCAL_MACHINE};
  ASSERT_TRUE(hive.Ok());
  ModuleUnderTest module;
  ASSERT_TRUE(module.Loaded());
  auto install = module.ExportAs<DllInstallFn>("DllInstall");
  ASSERT_NE(install, nullptr);
  ASSERT_EQ(install(TRUE, L"S"), S_OK);

  std::vector<RegistryValue> expected;
  for (const Row& row : TableRows()) {
    std::wstring name = L"!Veltaro Sync " SSIO_VERSION_WIDE_TEXT + row.suffix;
    std::wstring classKey = L"Software\\Classes\\CLSID\\" + row.classId;
    expected.push_back({classKey, L"", REG_SZ, SzData(name)});
    expected.push_back({classKey + L"\\InprocServer32", L"", REG_SZ, SzData(BuiltModulePath())});
    expected.push_back({classKey + L"\\InprocServer32", L"ThreadingModel", REG_SZ, SzData(L"Apartment")});
    expected.push_back({L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\ShellIconOverlayIdentifiers\\" + name, L"",
                        REG_SZ, SzData(row.classId)});
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(AllValues(hive.Scratch()), expected);
  EXPECT_EQ(install(FALSE, nullptr), S_OK);
}

BOOL CALLBACK CollectId(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR ids) {
  if (IS_INTRESOURCE(name)) reinterpret_cast<std::vector<int>*>(ids)->push_back(LOWORD(name));
  return TRUE;
}

TEST(HandlerTable, BuiltModuleHoldsEachRowsIconGroupAtItsIconNumber) {
  HMODULE module = LoadLibraryExW(BuiltModulePath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(module, nullptr);
  // Explorer counts a fallback index among the icon groups in id order.
  std::vector<int> ids;
  EnumResourceNamesW(module, RT_GROUP_ICON, CollectId, reinterpret_cast<LONG_PTR>(&ids));
  std::sort(ids.begin(), ids.end());
  for (const Row& row : TableRows()) {
    ASSERT_LT(static_cast<size_t>(row.iconNumber), ids.size()) << row.iconFile.size();
    EXPECT_EQ(ids[row.iconNumber], row.iconId) << "icon number " << row.iconNumber;
  }
  FreeLibrary(module);
}

}  // namespace
}  // namespace ssio::test
