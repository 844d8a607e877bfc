// Path lists in the encodings users' tools write, and paths made as
// Explorer passes them.
#include "doctor/PathInput.h"

#include <windows.h>
#include <gtest/gtest.h>

#include "doctor/FileVersion.h"
#include "ssio/Version.h"
#include "support/ScratchDir.h"

namespace ssio::doctor {
namespace {

// Checks that one list of paths decodes alike from four byte forms, that undecodable bytes give an
// error naming the encoding, and that paths and file versions come out in the expected form. Utf16
// makes the input for the first test: a byte-order mark, then each 16-bit unit in the chosen
// order, so U+00E9 becomes E9 00 or, with big set, 00 E9.
std::string Utf16(const std::wstring& text, bool big) {
  std::string bytes = big ? "\xFE\xFF" : "\xFF\xFE";
  for (wchar_t c : text) {
    char low = char(c & 0xFF), high = char((c >> 8) & 0xFF);
    bytes += big ? std::string{high, low} : std::string{low, high};
  }
  return bytes;
}

TEST(DoctorPathList, ReadsUtf16WithAMarkAndUtf8WithOrWithoutOne) {
  // The empty line must yield no path, and the last path must count without a line end.
  const std::wstring text = L"C:\\Sync\\caf\u00e9.txt\r\nC:\\\u65e5\u672c\r\n\r\nC:\\last";
  const std::vector<std::wstring> expected = {L"C:\\Sync\\caf\u00e9.txt", L"C:\\\u65e5\u672c", L"C:\\last"};
  const std::string utf8 = "C:\\Sync\\caf\xc3\xa9.txt\r\nC:\\\xe6\x97\xa5\xe6\x9c\xac\r\n\r\nC:\\last";
  for (const std::string& bytes : {Utf16(text, false), Utf16(text, true), utf8, "\xEF\xBB\xBF" + utf8}) {
    std::vector<std::wstring> paths;
    std::wstring error;
    ASSERT_TRUE(DecodePathList(bytes, paths, error)) << error;
    EXPECT_EQ(paths, expected);
  }
}

TEST(DoctorPathList, SaysWhichEncodingItCouldNotRead) {
  struct Case {
    std::string bytes;
    const wchar_t* says;
  };
  // The length 8 is needed because the text holds zero bytes, at which a plain literal would end.
  // "C" is a separate literal, or it would be read as another digit of \xFE.
  const Case cases[] = {
      {std::string("C\0:\0\\\0a\0", 8), L"UTF-16 without a byte-order mark"},
      {"C:\\caf\xe9.txt", L"not UTF-8"},
      {"\xFF\xFE" "C", L"odd number of bytes"},
  };
  for (const Case& c : cases) {
    std::vector<std::wstring> paths;
    std::wstring error;
    EXPECT_FALSE(DecodePathList(c.bytes, paths, error));
    EXPECT_NE(error.find(c.says), std::wstring::npos) << error;
  }
}

TEST(DoctorPathInput, PathsTakeTheFormExplorerGives) {
  test::ScratchDir scratch(L"doctor-paths");
  ASSERT_TRUE(SetCurrentDirectoryW(scratch.Path().c_str()));
  EXPECT_EQ(ExplorerForm(L"C:/a/b"), L"C:\\a\\b");
  EXPECT_EQ(ExplorerForm(L"C:\\a\\b\\"), L"C:\\a\\b");
  EXPECT_EQ(ExplorerForm(L"C:\\"), L"C:\\");
  EXPECT_EQ(ExplorerForm(L"sub/f.txt"), scratch / L"sub\\f.txt");
  // Windows does not normalise a path with this prefix, so even its forward slash must stay.
  EXPECT_EQ(ExplorerForm(L"\\\\?\\C:\\a/b"), L"\\\\?\\C:\\a/b");
  std::wstring huge(40000, L'a');
  EXPECT_EQ(ExplorerForm(huge), huge);
  // Leaves the scratch folder, since Windows will not remove a folder that is a process's current
  // directory.
  ASSERT_TRUE(SetCurrentDirectoryW(test::ProgramFolder().c_str()));
}

// The module's version from its resource, read as data, with no VERSION.dll.
TEST(DoctorFileVersion, ReadsTheBuiltModulesVersionAndRefusesDamagedBlocks) {
  EXPECT_EQ(FileVersionText(test::ProgramFolder() + L"\\SyncShellIconOverlay.dll"), SSIO_VERSION_WIDE_TEXT);
  EXPECT_EQ(FileVersionText(test::ProgramFolder() + L"\\no-such.dll"), L"");
  EXPECT_EQ(VersionFromResource(nullptr, 0), L"");
  std::string junk(200, 'x');
  EXPECT_EQ(VersionFromResource(junk.data(), junk.size()), L"");
}

}  // namespace
}  // namespace ssio::doctor
