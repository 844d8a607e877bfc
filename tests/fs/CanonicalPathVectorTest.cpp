/*
 * Checks how path text is reduced to one canonical form and how CanonicalPathVector compares with
 * other paths. Absolute texts need no file system state; relative ones depend on the process's
 * current directory, which that test changes and puts back.
 */
#include "fs/CanonicalPathVector.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "support/ScratchDir.h"

namespace ssio {
namespace {

struct CanonicalCase {
  const wchar_t* text;
  const wchar_t* canonical;
};

TEST(CanonicalPathVector, ResolvesDotsSlashesAndEmptyComponents) {
  const CanonicalCase cases[] = {
      {L"C:\\a\\.\\b", L"C:\\a\\b"},
      {L"C:\\a\\..\\b", L"C:\\b"},
      {L"C:/a//b/", L"C:\\a\\b"},
      {L"C:\\a\\b\\..\\..\\..\\c", L"C:\\c"},  // never above the drive
      {L"\\\\server\\share\\..\\..\\x", L"\\\\server\\share\\x"},
      {L"\\\\?\\C:\\a\\..\\b", L"\\\\?\\C:\\b"},
      {L"\\\\?\\UNC\\s\\h\\..\\x", L"\\\\?\\UNC\\s\\h\\x"},
  };
  for (const CanonicalCase& c : cases) {
    EXPECT_EQ(CanonicalizePathText(c.text), c.canonical) << c.text;
    // Both sides go through ToString, so building from raw text must equal building from canonical
    // text.
    EXPECT_EQ(CanonicalPathVector(c.text).ToString(), PathVector(c.canonical).ToString()) << c.text;
  }
}

TEST(CanonicalPathVector, RelativeTextsStartAtTheCurrentDirectory) {
  test::ScratchDir scratch;
  wchar_t saved[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, saved);
  ASSERT_TRUE(SetCurrentDirectoryW(scratch.Path().c_str()));
  std::wstring relative = CanonicalizePathText(L"x\\.\\y\\..\\z");
  // A leading backslash does not mean the drive's root here: \a lands in the current directory.
  std::wstring rooted = CanonicalizePathText(L"\\a");
  // Restored before the checks, so a failure cannot leave later tests elsewhere.
  SetCurrentDirectoryW(saved);
  EXPECT_EQ(relative, CanonicalizePathText(scratch.Path() + L"\\x\\z"));
  EXPECT_EQ(rooted, CanonicalizePathText(scratch.Path() + L"\\a"));
}

TEST(CanonicalPathVector, ComparesWithTheCanonicalFormOfOtherPaths) {
  CanonicalPathVector canonical(L"C:\\a\\b");
  EXPECT_TRUE(canonical.IsCanonical());
  EXPECT_TRUE(canonical.Equals(PathVector(L"C:\\a\\x\\..\\b")));
  EXPECT_TRUE(canonical.Equals(CanonicalPathVector(PathVector(L"C:\\a\\.\\b"))));
  // Case counts: b and B differ.
  EXPECT_FALSE(canonical.Equals(PathVector(L"C:\\a\\B")));
}

}  // namespace
}  // namespace ssio
