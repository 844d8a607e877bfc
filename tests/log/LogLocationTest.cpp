// The process tag and the log's place under the application-data folder.
#include "log/LogLocation.h"

#include <gtest/gtest.h>

#include "LogFolder.h"

namespace ssio::test {
namespace {

// Checks how the process tag is cut from an executable path and where the log path is looked for.
// The path tests use a LogFolder in place of the real application-data folder, and its Ok() must
// hold before any lookup means anything.
TEST(LogLocation, ProcessTagIsTheExecutableNameAndTheProcessId) {
  struct Case {
    const wchar_t* path;
    unsigned long id;
    const wchar_t* tag;
  } const cases[] = {
      {L"C:\\Windows\\explorer.exe", 4242, L"explorer.exe:4242"},
      {L"C:/Program Files/App/app.exe", 7, L"app.exe:7"},
      {L"C:\\a/b\\c.exe", 1, L"c.exe:1"},
      {L"bare.exe", 0, L"bare.exe:0"},
      {L"C:\\dir\\", 12, L":12"},
      {L"", 3, L":3"},
  };
  // The last separator of either kind ends the folder part, so C:\a/b\c.exe with 1 gives c.exe:1.
  // A path that ends in one leaves an empty name, as in :12.
  for (const Case& c : cases) EXPECT_EQ(ProcessTagFor(c.path, c.id), c.tag) << c.path;
  EXPECT_EQ(CurrentProcessTag(), OwnProcessTag());
}

TEST(LogLocation, LogLivesInTheProductFolderOfApplicationData) {
  LogFolder folder(false);
  ASSERT_TRUE(folder.Ok());
  EXPECT_EQ(FindLogPath(), folder.LogPath());
  EXPECT_EQ(GetFileAttributesW(folder.ProductFolder().c_str()), INVALID_FILE_ATTRIBUTES) << "nothing is created";
}

TEST(LogLocation, NoPathWhenApplicationDataIsMissing) {
  LogFolder folder(false);
  ASSERT_TRUE(folder.Ok());
  ASSERT_TRUE(folder.SetAppData(folder.AppData() + L"\\gone"));
  EXPECT_EQ(FindLogPath(), L"");
}

}  // namespace
}  // namespace ssio::test
