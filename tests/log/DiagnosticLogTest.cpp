// The diagnostic log of this test process, linked in directly: line form,
// the percent sign, rolling, a file deleted while open, unusable targets.
#include "log/DiagnosticLog.h"

#include <gtest/gtest.h>

#include "LogFolder.h"
#include "win/UniqueHandle.h"
#include "log/Clock.h"
#include "support/DeletePendingProbe.h"
#include "text/strfmt.h"

namespace ssio::test {
namespace {

// Drives the log's free functions in this very process and judges them by the bytes left on disk.
// A test prepares a private folder, calls EnsureLogCreated to open the file, writes with
// LogMessage, then reads the file back and compares message texts or exact sizes. The open log is
// state of the whole process, so both fixtures call DestroyLog in TearDown. RefreshLog reports
// whether logging is on, which the tests on deletion, teardown and unusable targets rely on.
const std::wstring kStart = L"=== start ===";
const std::wstring kEnd = L"==== end ====";

// A line without the stamp-and-tag shape, or with another process's tag, comes out as an empty
// string rather than being dropped, so indexes still match content.lines.
std::vector<std::wstring> Messages(const LogContent& content) {
  std::vector<std::wstring> messages;
  for (const std::wstring& line : content.lines) messages.push_back(MessageOf(line));
  return messages;
}

// TearDown runs before the folder member is destroyed, so the log has let go of its file by the
// time the scratch folder goes away. A failed assertion in SetUp skips the test body.
class DiagnosticLog : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(folder.Ok()); }
  void TearDown() override { DestroyLog(); }

  LogFolder folder;
};

TEST_F(DiagnosticLog, LinesCarryStampTagAndMessageInUtf16WithCrLf) {
  std::string before = FormatLocalTimestamp(UnixSecondsToLocalTime(CurrentUnixSeconds()));
  EnsureLogCreated();
  EXPECT_EQ(LogFilePath(), folder.LogPath());
  LogMessage(L"ShellFolderOverlayIcon %s", L"C:\\S");
  LogMessage(L"FALSE");
  std::string after = FormatLocalTimestamp(UnixSecondsToLocalTime(CurrentUnixSeconds()));

  LogContent log = ReadLog(folder.LogPath());
  EXPECT_TRUE(log.wellFormed);
  EXPECT_EQ(Messages(log), (std::vector<std::wstring>{kStart, L"ShellFolderOverlayIcon C:\\S", L"FALSE"}));
  for (const std::wstring& line : log.lines) {
    // "yyyy-MM-dd HH:mm:ss" is 19 characters. Its fields have fixed width and run from year to
    // second, so comparing the strings compares the times, and the stamp must fall between the two
    // readings.
    std::string stamp(line.begin(), line.begin() + 19);
    EXPECT_LE(before, stamp);
    EXPECT_GE(after, stamp);
  }
}

TEST_F(DiagnosticLog, PercentSignsInTheMessageArePrintedAsTheyAre) {
  EnsureLogCreated();
  LogMessage(L"ShellFolderOverlayIcon %s", L"C:\\100%\\a.txt");
  // The percent signs arrive in the argument, not in the format. If the built line were used as a
  // format once more, %s and %n would read arguments that were never passed.
  LogMessage(L"ShellDoneOverlayIcon %s", L"C:\\%s%d%n%%\\b.txt");
  LogContent log = ReadLog(folder.LogPath());
  ASSERT_EQ(log.lines.size(), 3u);
  EXPECT_EQ(MessageOf(log.lines[1]), L"ShellFolderOverlayIcon C:\\100%\\a.txt");
  EXPECT_EQ(MessageOf(log.lines[2]), L"ShellDoneOverlayIcon C:\\%s%d%n%%\\b.txt");
}

// A file name with CR LF in it must not forge a line of its own, nor an ESC
// reach the terminal of whoever reads the log; other characters stay.
TEST_F(DiagnosticLog, ControlCharactersInAPathAreWrittenAsEscapes) {
  EnsureLogCreated();
  LogMessage(L"ShellDoneOverlayIcon %s",
             L"C:\\a\r\n2027-01-04 10:00:00 (explorer.exe:1) share \\\\corp\\it stopped answering\x1b[2J\t\x7f\u00e9.txt");
  LogMessage(L"FALSE");
  LogContent log = ReadLog(folder.LogPath());
  EXPECT_TRUE(log.wellFormed);
  // Three messages, not four: the CR LF inside the path became the text \x0D\x0A and so did not
  // end the line.
  EXPECT_EQ(Messages(log),
            (std::vector<std::wstring>{kStart,
                                       L"ShellDoneOverlayIcon C:\\a\\x0D\\x0A2027-01-04 10:00:00 (explorer.exe:1) share "
                                       L"\\\\corp\\it stopped answering\\x1B[2J\\x09\\x7F\u00e9.txt",
                                       L"FALSE"}));
}

// The line is built in one text, in the stack area or past it: each message
// comes out whole on its own line, and one cut at the formatter's limit
// still ends with CR LF.
TEST_F(DiagnosticLog, MessagesOfEveryLengthComeOutWholeOnTheirOwnLines) {
  EnsureLogCreated();
  const size_t lengths[] = {0, 1, 150, 200, 210, 230, 260, 3000};
  std::vector<std::wstring> expected{kStart};
  for (size_t length : lengths) {
    std::wstring message(length, L'm');
    // A letter that changes every seventh character (a, h, o, v, c, ...) makes a lost, repeated or
    // shifted piece show up, which a run of equal characters would hide.
    for (size_t i = 0; i < length; i += 7) message[i] = static_cast<wchar_t>(L'a' + i % 26);
    LogMessage(L"%s|%d", message.c_str(), static_cast<int>(length));
    expected.push_back(message + L"|" + std::to_wstring(length));
  }
  // The text alone fills the limit, so the stamp and tag in front of it are certain to push the
  // line past it and force the cut.
  const std::wstring huge(kWideFormatLimit, L'h');
  LogMessage(L"%s", huge.c_str());
  LogMessage(L"after");
  LogContent log = ReadLog(folder.LogPath());
  EXPECT_TRUE(log.wellFormed);
  std::vector<std::wstring> messages = Messages(log);
  // The expected list holds the start marker and eight messages, so the cut line is at index 9 and
  // "after" at index 10, 11 in all.
  ASSERT_EQ(messages.size(), expected.size() + 2);
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(messages[i], expected[i]) << i;
  // Stamp, tag and message together hold exactly the limit.
  EXPECT_EQ(log.lines[expected.size()].size(), kWideFormatLimit);
  EXPECT_EQ(messages[expected.size()], huge.substr(0, messages[expected.size()].size()));
  EXPECT_EQ(messages.back(), L"after");
}

TEST_F(DiagnosticLog, ReopeningAppendsAfterTheExistingContent) {
  // The explicit length of 12 is needed: without it the string would end at the first zero byte,
  // after "k".
  ASSERT_TRUE(WriteFileBytes(folder.LogPath(), std::string("k\0e\0e\0p\0\r\0\n\0", 12)));
  EnsureLogCreated();
  DestroyLog();
  EnsureLogCreated();
  LogContent log = ReadLog(folder.LogPath());
  EXPECT_TRUE(log.wellFormed);
  ASSERT_EQ(log.lines.size(), 4u);
  EXPECT_EQ(log.lines[0], L"keep");
  // "keep" has no stamp or tag, so its message reads as empty. Each open adds a start marker and
  // the close between them an end marker.
  EXPECT_EQ(Messages(log), (std::vector<std::wstring>{L"", kStart, kEnd, kStart}));
}

TEST_F(DiagnosticLog, DestroyEndsTheFileWithTheEndMarkerAndStopsLogging) {
  EnsureLogCreated();
  DestroyLog();
  LogMessage(L"after");
  EXPECT_FALSE(RefreshLog());
  EXPECT_EQ(Messages(ReadLog(folder.LogPath())), (std::vector<std::wstring>{kStart, kEnd}));
}

TEST_F(DiagnosticLog, NothingHappensBeforeTheLogExists) {
  // Neither writing nor refreshing may open the log by itself; only EnsureLogCreated does, so the
  // path stays empty and no file appears.
  LogMessage(L"too early");
  EXPECT_FALSE(RefreshLog());
  DestroyLog();
  EXPECT_EQ(LogFilePath(), L"");
  EXPECT_FALSE(ReadLog(folder.LogPath()).exists);
}

// A full file is rolled only once a line takes it above 104857600 bytes.
TEST_F(DiagnosticLog, RollsOnlyAboveTheLimit) {
  const std::wstring message = L"ShellFolderOverlayIcon C:\\S";
  // Leaves room for exactly the start marker and one message: after both, the file is 104857600
  // bytes, which is at the limit but not above it.
  ASSERT_TRUE(MakeFileOfSize(folder.LogPath(), kLogRollSize - LineBytes(kStart) - LineBytes(message)));
  EnsureLogCreated();
  LogMessage(L"%s", message.c_str());
  EXPECT_EQ(FileSize(folder.LogPath()), static_cast<long long>(kLogRollSize));
  EXPECT_EQ(FileSize(folder.OldLogPath()), -1);

  LogMessage(L"over");
  // The line that crosses the limit stays in the old file and the end marker follows it, so both
  // count towards the size.
  EXPECT_EQ(FileSize(folder.OldLogPath()),
            static_cast<long long>(kLogRollSize + LineBytes(L"over") + LineBytes(kEnd)));
  // Reads just the last two lines instead of a file of some 100 MB. The byte count is halved below
  // because each UTF-16 unit takes two bytes.
  std::wstring tail = ReadTail(folder.OldLogPath(), static_cast<unsigned>(LineBytes(L"over") + LineBytes(kEnd)));
  ASSERT_EQ(tail.size(), (LineBytes(L"over") + LineBytes(kEnd)) / 2);
  EXPECT_NE(tail.find(L") over\r\n"), std::wstring::npos);
  EXPECT_EQ(tail.substr(tail.size() - kEnd.size() - 2), kEnd + L"\r\n");

  LogMessage(L"next");
  EXPECT_EQ(Messages(ReadLog(folder.LogPath())), (std::vector<std::wstring>{kStart, L"next"}));
}

TEST_F(DiagnosticLog, RollWithAnExistingOldFileDeletesTheFullLogAndKeepsTheOld) {
  ASSERT_TRUE(WriteFileBytes(folder.OldLogPath(), "older"));
  ASSERT_TRUE(MakeFileOfSize(folder.LogPath(), kLogRollSize + 1));
  // The start marker of the open already takes the file above the limit.
  EnsureLogCreated();
  EXPECT_EQ(ReadFileBytes(folder.OldLogPath()), "older");
  LogMessage(L"fresh");
  // A single start marker: the one that triggered the roll was deleted with the full file, and
  // this one opens its replacement.
  EXPECT_EQ(Messages(ReadLog(folder.LogPath())), (std::vector<std::wstring>{kStart, L"fresh"}));
}

// A full file that can be neither renamed nor deleted is opened again and
// the roll retried with the next line.
TEST_F(DiagnosticLog, RollThatCannotMoveTheFileRetriesWithTheNextLine) {
  ASSERT_TRUE(MakeFileOfSize(folder.LogPath(), kLogRollSize));
  // Sharing read and write but not delete lets the log keep writing while both renaming and
  // deleting the file fail.
  UniqueHandle holder(CreateFileW(folder.LogPath().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(holder);
  EnsureLogCreated();
  LogMessage(L"kept");
  long long stuckSize = FileSize(folder.LogPath());
  EXPECT_GT(stuckSize, static_cast<long long>(kLogRollSize + LineBytes(kStart)));
  EXPECT_EQ(FileSize(folder.OldLogPath()), -1);
  holder.Reset();

  LogMessage(L"rolls");
  // Measured against the size read while the file was stuck. "rolls" is written before the retry,
  // so it ends up in the old file and the new one holds only its start marker.
  EXPECT_EQ(FileSize(folder.OldLogPath()), stuckSize + static_cast<long long>(LineBytes(L"rolls") + LineBytes(kEnd)));
  EXPECT_EQ(Messages(ReadLog(folder.LogPath())), (std::vector<std::wstring>{kStart}));
}

TEST_F(DiagnosticLog, FileDeletedWhileOpenEndsLoggingUntilTheSwitchTurns) {
  // The log can only notice a deletion the platform reports to its handle.
  if (!test::PlatformReportsDeletePending(folder.AppData() + L"\\delete-pending-probe"))
    GTEST_SKIP() << "this platform never reports a deleted file as delete-pending (Wine)";
  EnsureLogCreated();
  ASSERT_TRUE(DeleteFileW(folder.LogPath().c_str()));

  LogMessage(L"dropped");
  // True here reflects the switch, not an open file: the refresh does not bring the file back
  // while the switch stays on.
  EXPECT_TRUE(RefreshLog()) << "the log stays on without a file";
  LogMessage(L"dropped too");
  EXPECT_FALSE(ReadLog(folder.LogPath()).exists);

  HKEY user = folder.CurrentUser();
  ASSERT_TRUE(SetDword(user, kSettingsKey, L"ShellExtLog", 0));
  // This call has to come between the two registry writes, since it is how the log sees the switch
  // off; only then does turning it on open a new file.
  EXPECT_FALSE(RefreshLog());
  ASSERT_TRUE(SetDword(user, kSettingsKey, L"ShellExtLog", 1));
  EXPECT_TRUE(RefreshLog());
  LogMessage(L"back");
  EXPECT_EQ(Messages(ReadLog(folder.LogPath())), (std::vector<std::wstring>{kStart, L"back"}));
}

// Targets the log cannot write to leave it off, quietly.
enum class Target { kMissingAppData, kMissingProductFolder, kFolderInPlaceOfTheFile, kLockedFile };

class UnusableLogTarget : public ::testing::TestWithParam<Target> {
 protected:
  void TearDown() override { DestroyLog(); }
  // Built from the parameter before the test body runs, because whether the product folder exists
  // is decided in the LogFolder constructor.
  LogFolder folder{GetParam() != Target::kMissingProductFolder};
};

TEST_P(UnusableLogTarget, LeavesTheLogOff) {
  ASSERT_TRUE(folder.Ok());
  UniqueHandle locker;
  switch (GetParam()) {
    case Target::kMissingAppData:
      ASSERT_TRUE(folder.SetAppData(folder.AppData() + L"\\missing"));
      break;
    case Target::kMissingProductFolder:
      break;
    case Target::kFolderInPlaceOfTheFile:
      ASSERT_TRUE(MakeDir(folder.LogPath()));
      break;
    case Target::kLockedFile:
      // Share mode 0 makes every other open of the file fail while locker lives. The file is
      // created empty, so a size of 0 later proves nothing was written.
      locker.Reset(CreateFileW(folder.LogPath().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
      ASSERT_TRUE(locker);
      break;
  }
  EnsureLogCreated();
  EXPECT_FALSE(RefreshLog());
  LogMessage(L"nowhere");
  if (locker) {
    EXPECT_EQ(FileSize(folder.LogPath()), 0);
    locker.Reset();
  }
  // Must also do nothing harmful when no log was ever opened; the checks after it would catch a
  // folder created on the way.
  DestroyLog();
  if (GetParam() == Target::kMissingProductFolder) {
    EXPECT_EQ(GetFileAttributesW(folder.ProductFolder().c_str()), INVALID_FILE_ATTRIBUTES)
        << "the log never creates its folder";
  }
  // AppData() still returns the scratch folder after SetAppData, so this is the same missing path
  // that was set above.
  EXPECT_EQ(GetFileAttributesW((folder.AppData() + L"\\missing").c_str()), INVALID_FILE_ATTRIBUTES);
}

std::string TargetName(const ::testing::TestParamInfo<Target>& info) {
  static const char* const kNames[] = {"MissingAppData", "MissingProductFolder", "FolderInPlaceOfTheFile",
                                       "LockedFile"};
  // Indexed by the enumerator's value, so the names must stay in the order of Target: kLockedFile
  // is 3 and gives "LockedFile".
  return kNames[static_cast<int>(info.param)];
}

// A new Target needs a value here and a name in TargetName as well as its case in the switch, or
// it is not run or is named from past the array.
INSTANTIATE_TEST_SUITE_P(Targets, UnusableLogTarget,
                         ::testing::Values(Target::kMissingAppData, Target::kMissingProductFolder,
                                           Target::kFolderInPlaceOfTheFile, Target::kLockedFile),
                         TargetName);

}  // namespace
}  // namespace ssio::test
