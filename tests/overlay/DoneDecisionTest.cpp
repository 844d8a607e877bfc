// The Done handler of the built module on sync folder trees made here:
// which files get the mark, which root decides, what stops it; the upward
// search for the nearest root; and the order of the checks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "overlay/DoneDecision.h"
#include "overlay/OverlayFixture.h"

namespace ssio::test {
namespace {

using V = DoneVerdict;

// Judges most cases twice: DecideDoneOverlay, called directly, names the check that declined,
// while the module's handler answers only yes or no. The set-up makes S a root that would claim,
// so a test changes one thing around it, such as a nested root, a record or the switch, and
// expects the verdict to follow. The tests lean on an order of checks: the item's own attributes
// come before the switch, the switch before the upward search, and the search before the record.
class DoneOverlay : public OverlayTest {
 protected:
  // S is a root that allows Done marks for this user.
  void SetUp() override {
    // The base fixture goes first, because the root is made beneath its scratch folder.
    OverlayTest::SetUp();
    ASSERT_TRUE(MakeSyncRoot(At(L"S"), Record(2, 1, UserNameUtf8())));
  }

  // kClaimed is the one verdict for which the handler must claim; for each other verdict it must
  // decline. A case therefore also fails when the module and the decision called directly
  // disagree.
  void ExpectVerdict(const std::wstring& item, V expected) {
    std::wstring path = At(item);
    EXPECT_EQ(DecideDoneOverlay(path.c_str()), expected) << Describe(DecideDoneOverlay(path.c_str()));
    EXPECT_TRUE(expected == V::kClaimed ? Claims(done.Get(), path) : Declines(done.Get(), path));
  }
};

struct ItemCase {
  const wchar_t* item;  // relative to the scratch folder
  V verdict;
};

// The placeholder ending is matched in exact letter case and only at the end of the item's own
// name. So a.qvph and a.b.qvph are placeholders, while a.QVPH, a.qvphx and a file called qvph
// without a dot are claimed, and so is S\x.qvph\a, where only the folder carries the ending.
TEST_F(DoneOverlay, MarksRegularFilesInsideTheUsersSyncFolder) {
  // Each of these files exists, so a decline below comes from its name or place. S\missing.txt is
  // left out and has to give kNotFound.
  for (const wchar_t* file : {L"S\\a.txt", L"S\\docs\\a.txt", L"S\\docs\\a.qvph", L"S\\docs\\a.QVPH",
                              L"S\\docs\\a.qvphx", L"S\\docs\\a.qvp", L"S\\docs\\qvph", L"S\\docs\\.qvph.txt",
                              L"S\\x.qvph\\a", L"S\\a.b.qvph", L"T\\b.txt"})
    ASSERT_TRUE(MakeFile(At(file)));
  const ItemCase cases[] = {
      {L"S\\a.txt", V::kClaimed},
      {L"S\\docs\\a.txt", V::kClaimed},
      {L"S\\docs", V::kFolder},
      {L"S", V::kFolder},
      {L"S\\docs\\a.qvph", V::kPlaceholder},
      {L"S\\a.b.qvph", V::kPlaceholder},
      {L"S\\docs\\a.QVPH", V::kClaimed},
      {L"S\\docs\\a.qvphx", V::kClaimed},
      {L"S\\docs\\a.qvp", V::kClaimed},
      {L"S\\docs\\qvph", V::kClaimed},
      {L"S\\docs\\.qvph.txt", V::kClaimed},
      {L"S\\x.qvph\\a", V::kClaimed},
      {L"S\\missing.txt", V::kNotFound},
      {L"T\\b.txt", V::kNoSyncFolderRoot},
  };
  for (const ItemCase& c : cases) {
    SCOPED_TRACE(testing::Message() << Utf8(c.item));
    ExpectVerdict(c.item, c.verdict);
  }
  EXPECT_TRUE(Claims(done.Get(), L"\\\\?\\" + At(L"S\\docs\\a.txt"))) << "the long-path form";
}

// Each root is asked about a file directly in it and about one a folder further down, so the
// verdict must not depend on how many levels the search climbs.
TEST_F(DoneOverlay, TheRecordOfTheRootDecides) {
  const std::string me = UserNameUtf8();
  struct RootRecord {
    const wchar_t* root;
    const std::string* stream;  // null: no _TYPE stream
    IdForm id;
    V verdict;  // for root\f.txt
  };
  // The type plays no part in a Done mark: a record of type 1 and one with no type at all are both
  // claimed, as long as the mode is the integer 1 and the owner matches.
  const std::string readOnly = Record(1, 1, me);
  const std::string typeMissing = BDict({{"mode", BInt(1)}, {"owner", BStr(me)}});
  const std::string modeOff = Record(2, 0, me);
  const std::string modeMissing = BDict({{"owner", BStr(me)}, {"type", BInt(2)}});
  // The string "1" is not the integer 1, so this record counts as switched off, just like one
  // without a mode.
  const std::string modeString = BDict({{"mode", BStr("1")}, {"owner", BStr(me)}, {"type", BInt(2)}});
  const std::string other = Record(2, 1, "someone-else");
  // The owner is compared in exact letter case, so the account's own name in capitals is taken for
  // another user.
  std::wstring upper = UserName();
  CharUpperBuffW(&upper[0], DWORD(upper.size()));
  const std::string otherCase = Record(2, 1, Utf8(upper));
  const std::string garbage = "not bencode";
  // Starts with a record that would be claimed and adds kMaxRecordBytes more, so the stream is
  // over the limit by the length of the record. Its good beginning must not rescue it.
  const std::string huge = Record(2, 1, me) + std::string(size_t(kMaxRecordBytes), 'x');
  // The table keeps pointers to the strings above, which have to live as long as the loop that
  // uses them. In the last row ID is a directory, so S\R11 is no root, its mode 0 is never
  // consulted and the record of S claims the file.
  const RootRecord roots[] = {
      {L"R1", &readOnly, IdForm::kFile, V::kClaimed},
      {L"R2", &typeMissing, IdForm::kFile, V::kClaimed},
      {L"R3", &modeOff, IdForm::kFile, V::kModeOff},
      {L"R4", &modeMissing, IdForm::kFile, V::kModeOff},
      {L"R5", &modeString, IdForm::kFile, V::kModeOff},
      {L"R6", &other, IdForm::kFile, V::kOwnerMismatch},
      {L"R7", &otherCase, IdForm::kFile, V::kOwnerMismatch},
      {L"R8", nullptr, IdForm::kFile, V::kNoRecord},
      {L"R9", &garbage, IdForm::kFile, V::kRecordMalformed},
      {L"R10", &huge, IdForm::kFile, V::kRecordTooLarge},
      // Not a root: the search goes on up to S.
      {L"S\\R11", &modeOff, IdForm::kDirectory, V::kClaimed},
  };
  for (const RootRecord& r : roots) {
    SCOPED_TRACE(testing::Message() << Utf8(r.root));
    ASSERT_TRUE(MakeSyncRoot(At(r.root), r.stream, r.id));
    ASSERT_TRUE(MakeFile(At(std::wstring(r.root) + L"\\sub\\f.txt")));
    ASSERT_TRUE(MakeFile(At(std::wstring(r.root) + L"\\f.txt")));
    ExpectVerdict(std::wstring(r.root) + L"\\f.txt", r.verdict);
    ExpectVerdict(std::wstring(r.root) + L"\\sub\\f.txt", r.verdict);
  }
}

// The first root met on the way up settles the answer even when it declines. S\docs has mode 0, so
// S\docs\sub\b.txt is declined although S further up would claim it, and S\docs\deeper claims
// again below a root that declines.
TEST_F(DoneOverlay, TheNearestRootDecides) {
  const std::string me = UserNameUtf8();
  ASSERT_TRUE(MakeSyncRoot(At(L"S\\docs"), Record(2, 0, me)));
  ASSERT_TRUE(MakeSyncRoot(At(L"S\\docs\\deeper"), Record(1, 1, me)));
  ASSERT_TRUE(MakeSyncRoot(At(L"S\\theirs"), Record(2, 1, "someone-else")));
  for (const wchar_t* file : {L"S\\docs\\a.txt", L"S\\docs\\sub\\b.txt", L"S\\docs\\deeper\\c.txt",
                              L"S\\theirs\\d.txt", L"S\\e.txt"})
    ASSERT_TRUE(MakeFile(At(file)));
  const ItemCase cases[] = {
      {L"S\\docs\\a.txt", V::kModeOff},
      {L"S\\docs\\sub\\b.txt", V::kModeOff},
      {L"S\\docs\\deeper\\c.txt", V::kClaimed},
      {L"S\\theirs\\d.txt", V::kOwnerMismatch},
      {L"S\\e.txt", V::kClaimed},
  };
  for (const ItemCase& c : cases) {
    SCOPED_TRACE(testing::Message() << Utf8(c.item));
    ExpectVerdict(c.item, c.verdict);
  }
  // The search passes S\docs\sub, which has no .sync, and stops at S\docs without going on to S.
  EXPECT_EQ(FindSyncFolderRoot(At(L"S\\docs\\sub\\b.txt")), At(L"S\\docs"));
  EXPECT_EQ(FindSyncFolderRoot(At(L"S\\docs\\deeper\\c.txt")), At(L"S\\docs\\deeper"));
}

// The search starts at the parent of the path, so S\inner answers S although it is a root itself,
// and S answers nothing. The last result also needs the folders above the scratch folder to be
// free of sync roots.
TEST_F(DoneOverlay, FindSyncFolderRootNeverTestsTheItemItself) {
  ASSERT_TRUE(MakeSyncRoot(At(L"S\\inner"), Record(2, 1, UserNameUtf8())));
  EXPECT_EQ(FindSyncFolderRoot(At(L"S\\inner")), At(L"S"));
  EXPECT_EQ(FindSyncFolderRoot(At(L"S\\inner\\x\\y")), At(L"S\\inner")) << "the path need not exist";
  EXPECT_EQ(FindSyncFolderRoot(At(L"S")), L"");
  EXPECT_EQ(FindSyncFolderRoot(L"\\\\?\\" + At(L"S\\a")), L"\\\\?\\" + At(L"S"));
  // Without a backslash there is no parent to start from, and the result is empty.
  EXPECT_EQ(FindSyncFolderRoot(L"no-backslash"), L"");
  EXPECT_EQ(FindSyncFolderRoot(L""), L"");
}

// For a support tool: the folders the search probed, nearest first, the
// root it stopped at last.
TEST_F(DoneOverlay, FactsListTheFoldersTheSearchProbed) {
  ASSERT_TRUE(MakeSyncRoot(At(L"S\\docs"), Record(2, 0, UserNameUtf8())));
  ASSERT_TRUE(MakeFile(At(L"S\\docs\\sub\\b.txt")));
  ASSERT_TRUE(MakeFile(At(L"T\\c.txt")));
  DoneFacts facts;
  EXPECT_EQ(DecideDoneOverlay(At(L"S\\docs\\sub\\b.txt").c_str(), &facts), V::kModeOff);
  // S is missing from the list because the search ended at S\docs.
  EXPECT_EQ(facts.candidates, (std::vector<std::wstring>{At(L"S\\docs\\sub"), At(L"S\\docs")}));
  EXPECT_EQ(facts.root, At(L"S\\docs"));

  DoneFacts outside;
  EXPECT_EQ(DecideDoneOverlay(At(L"T\\c.txt").c_str(), &outside), V::kNoSyncFolderRoot);
  ASSERT_FALSE(outside.candidates.empty());
  EXPECT_EQ(outside.candidates.front(), At(L"T"));
  // With a scratch folder on drive C: this is "C:", the first two units of the path. Outside a
  // root the search has to try each level before it gives up.
  EXPECT_EQ(outside.candidates.back(), At(L"T").substr(0, 2)) << "down to the drive";
  EXPECT_EQ(outside.root, L"");

  DoneFacts folder;
  EXPECT_EQ(DecideDoneOverlay(At(L"T").c_str(), &folder), V::kFolder);
  EXPECT_TRUE(folder.candidates.empty()) << "no search for a folder";
}

TEST_F(DoneOverlay, SwitchedOffNothingIsSearched) {
  ASSERT_TRUE(MakeFile(At(L"S\\docs\\a.txt")));
  // The states follow one another on the same key: value 0, value removed, whole key removed. A
  // missing value or key counts as off, not as on.
  for (int state = 0; state < 3; ++state) {
    SCOPED_TRACE(state);
    bool changed = state == 0 ? env.SetEnableOverlay(0) : state == 1 ? env.RemoveEnableOverlay() : env.RemoveSettingsKey();
    ASSERT_TRUE(changed);
    DoneFacts facts;
    EXPECT_EQ(DecideDoneOverlay(At(L"S\\docs\\a.txt").c_str(), &facts), V::kOverlaysOff);
    EXPECT_EQ(facts.root, L"") << "no folder probed";
    EXPECT_EQ(facts.recordStatus, RecordStatus::kNoStream) << "no record read";
    EXPECT_TRUE(Declines(done.Get(), At(L"S\\docs\\a.txt")));
  }
  // The loop left no settings key behind, so this write has to bring the key back as well. The
  // content of a string value is not read as a number.
  ASSERT_TRUE(env.SetEnableOverlayRaw(REG_SZ, SzData(L"0")));
  EXPECT_TRUE(Claims(done.Get(), At(L"S\\docs\\a.txt"))) << "REG_SZ \"0\" counts as on";
}

TEST_F(DoneOverlay, FoldersAndMissingItemsAreDeclinedBeforeTheSwitch) {
  // With the switch off, a folder still reads as a folder: the attribute
  // query comes first and the registry is not reached.
  ASSERT_TRUE(env.SetEnableOverlay(0));
  EXPECT_EQ(DecideDoneOverlay(At(L"S").c_str()), V::kFolder);
  EXPECT_EQ(DecideDoneOverlay(At(L"nothing").c_str()), V::kNotFound);
  // A null path gets the verdict of a missing item, and the handler turns it into a plain S_FALSE
  // rather than an error code.
  EXPECT_EQ(DecideDoneOverlay(nullptr), V::kNotFound);
  EXPECT_EQ(done->IsMemberOf(nullptr, 0), S_FALSE);
}

// The length is that of the path as passed, not of the full path it stands for: x\ab has four
// units and is declined, x\a.t has five and is claimed. Both files lie in the same root, so the
// length alone makes the difference.
TEST_F(DoneOverlay, PathsUnderFiveUnitsAreDeclined) {
  // Relative paths from inside the scratch folder give existing files with
  // paths of four and five units.
  ASSERT_TRUE(MakeSyncRoot(At(L"x"), Record(2, 1, UserNameUtf8())));
  ASSERT_TRUE(MakeFile(At(L"x\\ab")));
  ASSERT_TRUE(MakeFile(At(L"x\\a.t")));
  wchar_t previous[MAX_PATH];
  // The current directory belongs to the whole process. The four answers are therefore collected
  // first and the directory is put back before any of them is checked.
  GetCurrentDirectoryW(MAX_PATH, previous);
  ASSERT_TRUE(SetCurrentDirectoryW(env.Scratch().Path().c_str()));
  DoneVerdict four = DecideDoneOverlay(L"x\\ab");
  DoneVerdict five = DecideDoneOverlay(L"x\\a.t");
  HRESULT fourAnswer = done->IsMemberOf(L"x\\ab", 0);
  HRESULT fiveAnswer = done->IsMemberOf(L"x\\a.t", 0);
  SetCurrentDirectoryW(previous);
  EXPECT_EQ(four, V::kPathTooShort);
  EXPECT_EQ(five, V::kClaimed);
  EXPECT_EQ(fourAnswer, S_FALSE);
  EXPECT_EQ(fiveAnswer, S_OK);
}

TEST_F(DoneOverlay, LongPathsBeyondMaxPath) {
  // Each pass adds 24 units to the initial one, so the loop ends after 17 folders at 409 units,
  // well beyond MAX_PATH (260) even without the scratch folder's own path.
  std::wstring relative = L"S";
  while (relative.size() < 400) relative += L"\\folder-with-a-long-name";
  std::wstring deep = L"\\\\?\\" + At(relative);
  ASSERT_TRUE(MakeDirs(deep));
  ASSERT_TRUE(WriteFileBytes(deep + L"\\f.txt", "x"));
  EXPECT_EQ(DecideDoneOverlay((deep + L"\\f.txt").c_str()), V::kClaimed);
  EXPECT_TRUE(Claims(done.Get(), deep + L"\\f.txt"));
  EXPECT_TRUE(Declines(done.Get(), deep));
}

// The root is made through its local path but asked for through the share. The search has to climb
// the UNC path and answer in that same form.
TEST_F(DoneOverlay, UncFormOfAFileInASyncFolder) {
  UncShare share;
  if (!share.Serves()) GTEST_SKIP() << Utf8(share.Why());
  std::wstring root = share.Local() + L"\\S";
  ASSERT_TRUE(MakeSyncRoot(root, Record(2, 1, UserNameUtf8())));
  ASSERT_TRUE(MakeFile(root + L"\\docs\\a.txt"));
  std::wstring unc = share.Unc(root + L"\\docs\\a.txt");
  EXPECT_EQ(FindSyncFolderRoot(unc), share.Unc(root));
  EXPECT_TRUE(Claims(done.Get(), unc));
  // substr(2) drops the two leading backslashes, so \\server\share\S becomes
  // \\?\UNC\server\share\S.
  EXPECT_TRUE(Claims(done.Get(), L"\\\\?\\UNC\\" + unc.substr(2)));
}

TEST_F(DoneOverlay, OddPathsAreDeclinedQuietly) {
  // The 40000-unit entries are longer than the 32767 units a Windows path can have, so no file
  // call can succeed on them.
  const std::wstring paths[] = {
      L"", L"\\", L"\\\\", L"\\\\?\\", L"\\\\?\\UNC\\", L"\\\\.\\pipe\\none", L"C:", L"NUL", L"::::",
      L"C:\\" + std::wstring(40000, L'a'), std::wstring(40000, L'\\'), L"\\\\?\\C:\\" + std::wstring(40000, L'a'),
  };
  for (const std::wstring& path : paths) {
    SCOPED_TRACE(testing::Message() << "path of " << path.size() << " units");
    EXPECT_TRUE(Declines(done.Get(), path));
  }
}

// A Done query writes one line with the item and nothing about the answer: the claim and the
// decline below leave lines of the same form. The folder handlers write a second line for the
// answer.
TEST_F(DoneOverlay, LogsOnlyTheItem) {
  ASSERT_TRUE(MakeFile(At(L"S\\a.txt")));
  // The log already holds lines from the set-up, so only what is added after this count is
  // compared.
  size_t before = env.LogMessages().size();
  EXPECT_TRUE(Claims(done.Get(), At(L"S\\a.txt")));
  EXPECT_TRUE(Declines(done.Get(), At(L"S")));
  std::vector<std::wstring> messages = env.LogMessages();
  // Stops here if the log has shrunk, since begin() + before would then lie past the end.
  ASSERT_GE(messages.size(), before);
  EXPECT_EQ(std::vector<std::wstring>(messages.begin() + long(before), messages.end()),
            (std::vector<std::wstring>{L"ShellDoneOverlayIcon " + At(L"S\\a.txt"), L"ShellDoneOverlayIcon " + At(L"S")}));
}

}  // namespace
}  // namespace ssio::test
