// The forms of a path as its text tells them: which kind of place, through
// which prefix, and where the server, the share and the rest lie. A table
// seen from outside; the long-path prefix as the component list keeps it.
#include <gtest/gtest.h>

#include <string>

#include "fs/PathForm.h"

namespace ssio::test {
namespace {

struct FormCase {
  const wchar_t* text;
  PathFormKind kind;
  PathPrefix prefix;
  bool globalRoot;
  const wchar_t* server;  // kUnc: the server; a device: its name
  const wchar_t* share;
  const wchar_t* rest;
};

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

TEST(ParsePathForm, TellsEachFormThatReachesADriveAShareOrADevice) {
  using K = PathFormKind;
  using P = PathPrefix;
  const FormCase cases[] = {
      {L"", K::kEmpty, P::kNone, false, L"", L"", L""},
      {L"a\\b", K::kRelative, P::kNone, false, L"", L"", L""},
      {L"\\a", K::kRooted, P::kNone, false, L"", L"", L""},
      {L"C:\\a", K::kDrive, P::kNone, false, L"", L"", L"\\a"},
      {L"c:a", K::kDrive, P::kNone, false, L"", L"", L"a"},
      {L"\\\\srv\\share\\a", K::kUnc, P::kNone, false, L"srv", L"share", L"\\a"},
      {L"//srv/share/a", K::kUnc, P::kNone, false, L"srv", L"share", L"/a"},
      {L"\\\\srv", K::kUnc, P::kNone, false, L"srv", L"", L""},
      {L"\\\\?\\C:\\a", K::kDrive, P::kVerbatim, false, L"", L"", L"\\a"},
      {L"\\\\?\\UNC\\srv\\share\\a", K::kUnc, P::kVerbatim, false, L"srv", L"share", L"\\a"},
      {L"\\\\?\\unc\\srv\\share", K::kUnc, P::kVerbatim, false, L"srv", L"share", L""},
      // Verbatim: a slash is part of the name.
      {L"\\\\?\\UNC\\srv/share", K::kUnc, P::kVerbatim, false, L"srv/share", L"", L""},
      {L"\\\\.\\UNC\\srv\\share", K::kUnc, P::kDevice, false, L"srv", L"share", L""},
      {L"//?/UNC/srv/share/a", K::kUnc, P::kDevice, false, L"srv", L"share", L"/a"},
      {L"\\??\\UNC\\srv\\share\\a", K::kUnc, P::kNt, false, L"srv", L"share", L"\\a"},
      {L"\\??\\C:\\a", K::kDrive, P::kNt, false, L"", L"", L"\\a"},
      {L"\\\\?\\GLOBALROOT\\Device\\Mup\\srv\\share\\a", K::kUnc, P::kVerbatim, true, L"srv", L"share", L"\\a"},
      {L"\\\\?\\GLOBALROOT\\Device\\LanmanRedirector\\;Z:0000000000012345\\srv\\share", K::kUnc, P::kVerbatim, true,
       L"srv", L"share", L""},
      {L"\\\\?\\GLOBALROOT\\??\\UNC\\srv\\share", K::kUnc, P::kVerbatim, true, L"srv", L"share", L""},
      {L"\\\\?\\GLOBALROOT\\GLOBAL??\\C:\\a", K::kDrive, P::kVerbatim, true, L"", L"", L"\\a"},
      {L"\\\\?\\GLOBALROOT\\Device\\HarddiskVolume2\\a", K::kDiskDevice, P::kVerbatim, true,
       L"\\Device\\HarddiskVolume2", L"", L"\\a"},
      {L"\\\\?\\GLOBALROOT\\Device\\Other\\a", K::kDevice, P::kVerbatim, true, L"\\Device\\Other", L"", L"\\a"},
      {L"\\\\?\\Volume{0}\\a", K::kVolume, P::kVerbatim, false, L"Volume{0}", L"", L"\\a"},
      {L"\\\\.\\pipe\\name", K::kDevice, P::kDevice, false, L"pipe", L"", L"\\name"},
      // Texts that end inside a prefix (found by the fuzzer): nothing past the end.
      {L"\\\\?\\UNC", K::kUnc, P::kVerbatim, false, L"", L"", L""},
      {L"\\\\?\\GLOBALROOT\\Device", K::kDevice, P::kVerbatim, true, L"\\Device", L"", L""},
      {L"\\\\?\\GLOBALROOT\\??", K::kDevice, P::kVerbatim, true, L"", L"", L""},
  };
  for (const FormCase& c : cases) {
    const std::wstring text = c.text;
    SCOPED_TRACE(Narrow(text));
    const PathForm form = ParsePathForm(text.data(), text.size());
    EXPECT_EQ(form.kind, c.kind);
    if (form.kind == K::kEmpty || form.kind == K::kRelative || form.kind == K::kRooted) continue;
    EXPECT_EQ(form.prefix, c.prefix);
    EXPECT_EQ(form.globalRoot, c.globalRoot);
    EXPECT_EQ(text.substr(form.serverStart, form.serverLength), c.server);
    EXPECT_EQ(text.substr(form.shareStart, form.shareLength), c.share);
    EXPECT_EQ(text.substr(form.restStart), c.rest);
  }
  EXPECT_EQ(ParsePathForm(nullptr, 5).kind, PathFormKind::kEmpty);
}

// Where a walk up the folders stops: the drive, the share (an empty one
// just past the separator behind the server), the volume or device name.
TEST(PathRootEnd, IsTheDriveTheShareOrTheDeviceInEverySpelling) {
  const struct {
    const wchar_t* text;
    const wchar_t* root;
  } cases[] = {
      {L"C:\\S\\a", L"C:"},
      {L"C:", L"C:"},
      {L"c:a\\b", L"c:"},
      {L"\\\\server\\share\\a", L"\\\\server\\share"},
      {L"\\\\server\\share", L"\\\\server\\share"},
      {L"\\\\server", L"\\\\server"},
      {L"\\\\server\\", L"\\\\server\\"},
      {L"\\\\server\\\\a", L"\\\\server\\"},
      {L"//srv/share/a", L"//srv/share"},
      {L"\\\\?\\C:\\a", L"\\\\?\\C:"},
      {L"\\\\?\\UNC\\server\\share\\a", L"\\\\?\\UNC\\server\\share"},
      {L"\\\\?\\UNC", L"\\\\?\\UNC"},
      {L"\\??\\UNC\\srv\\s\\a", L"\\??\\UNC\\srv\\s"},
      {L"\\??\\C:\\a", L"\\??\\C:"},
      {L"\\\\.\\pipe\\x", L"\\\\.\\pipe"},
      {L"\\\\?\\Volume{0}\\a", L"\\\\?\\Volume{0}"},
      {L"\\\\?\\GLOBALROOT\\Device\\Mup\\srv\\s\\a", L"\\\\?\\GLOBALROOT\\Device\\Mup\\srv\\s"},
      {L"\\\\?\\GLOBALROOT\\Device\\HarddiskVolume2\\a", L"\\\\?\\GLOBALROOT\\Device\\HarddiskVolume2"},
      {L"\\a", L""},
      {L"a\\b", L""},
      {L"", L""},
  };
  for (const auto& c : cases) {
    const std::wstring text = c.text;
    EXPECT_EQ(text.substr(0, PathRootEnd(ParsePathForm(text.data(), text.size()), text.size())), c.root)
        << Narrow(text);
  }
}

TEST(LongPathPrefixChars, IsThePrefixThePathListKeepsWhole) {
  const struct {
    const wchar_t* text;
    size_t chars;
  } cases[] = {
      {L"\\\\?\\C:\\a", 6},         {L"\\\\?\\C:", 6},        {L"\\\\?\\1:\\a", 6},
      {L"\\\\?\\UNC\\srv\\s", 7},   {L"\\\\?\\UNC\\s", 0},    {L"\\\\?\\unc\\srv\\share", 0},
      {L"\\\\?\\Volume{0}\\", 0},   {L"\\\\srv\\share", kNotLongPath}, {L"\\\\?\\C", kNotLongPath},
  };
  for (const auto& c : cases) {
    const std::wstring text = c.text;
    EXPECT_EQ(LongPathPrefixChars(text.data(), text.size()), c.chars) << Narrow(text);
  }
}

}  // namespace
}  // namespace ssio::test
