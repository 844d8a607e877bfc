// The read-write and read-only folder handlers of the built module, asked
// through their class factories the way Explorer asks them, on sync folder
// trees made here; and the decision's verdicts, which say which check
// declined.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "win/UniqueHandle.h"
#include "overlay/FolderDecision.h"
#include "overlay/OverlayFixture.h"

namespace ssio::test {
namespace {

using V = FolderVerdict;

// Builds sync roots with good, odd and broken records and asks both folder handlers about them,
// next to DecideFolderOverlay, whose verdict tells which check declined. Kind 2 goes with the
// read-write handler and kind 1 with the read-only one; a handler may claim only where the verdict
// for its kind is kClaimed. The cases rely on the type being checked before the owner and the
// owner before the switch. Nothing may be remembered between calls, so several tests change the
// disk or registry and ask the same handlers again.
std::string UpperUserName() {
  std::wstring name = UserName();
  CharUpperBuffW(&name[0], DWORD(name.size()));
  return Utf8(name);
}

struct RootCase {
  const char* name;
  std::string stream;  // the _TYPE bytes
  // Tells an empty stream from none at all: empty bytes with true give a malformed record, with
  // false they give kNoRecord.
  bool withStream;
  IdForm id;
  V readWrite;  // the verdict for overlay kind 2
  V readOnly;   // and for 1
};

// Built at run time because the owners are derived from the name of the account that runs the
// test.
std::vector<RootCase> RootCases() {
  const std::string me = UserNameUtf8();
  // A record the read-write handler claims. The cases for trailing bytes, excess size and an ID
  // directory start from it, so only what they add can change the verdict.
  const std::string rw = Record(2, 1, me);
  // An owner that does not match shows up only for the handler whose type fits; the other stops at
  // kTypeMismatch. Types are compared by their low 32 bits, so 4294967298, which is 2^32 + 2,
  // counts as 2. The balanced nesting is 60000 bytes and stays under the 64 KiB limit, so it has
  // to be parsed and skipped, while 50000 lists left open are malformed. An ID directory gives
  // kNotSyncFolderRoot even where the type is wrong or the stream is absent.
  return {
      {"read-only root", Record(1, 1, me), true, IdForm::kFile, V::kTypeMismatch, V::kClaimed},
      {"read-write root", rw, true, IdForm::kFile, V::kClaimed, V::kTypeMismatch},
      {"mode 0 changes nothing (rw)", Record(2, 0, me), true, IdForm::kFile, V::kClaimed, V::kTypeMismatch},
      {"mode 0 changes nothing (ro)", Record(1, 0, me), true, IdForm::kFile, V::kTypeMismatch, V::kClaimed},
      {"mode missing", BDict({{"owner", BStr(me)}, {"type", BInt(2)}}), true, IdForm::kFile, V::kClaimed,
       V::kTypeMismatch},
      {"type 2^32 + 2 is 2", Record(4294967298LL, 1, me), true, IdForm::kFile, V::kClaimed, V::kTypeMismatch},
      {"type 2^32 + 1 is 1", Record(4294967297LL, 1, me), true, IdForm::kFile, V::kTypeMismatch, V::kClaimed},
      {"type as the string 1", BDict({{"mode", BInt(1)}, {"owner", BStr(me)}, {"type", BStr("1")}}), true,
       IdForm::kFile, V::kTypeMismatch, V::kTypeMismatch},
      {"type 3", Record(3, 1, me), true, IdForm::kFile, V::kTypeMismatch, V::kTypeMismatch},
      {"type 0", Record(0, 1, me), true, IdForm::kFile, V::kTypeMismatch, V::kTypeMismatch},
      {"type missing", BDict({{"mode", BInt(1)}, {"owner", BStr(me)}}), true, IdForm::kFile, V::kTypeMismatch,
       V::kTypeMismatch},
      {"owner differs in letter case", Record(2, 1, UpperUserName()), true, IdForm::kFile, V::kOwnerMismatch,
       V::kTypeMismatch},
      {"owner with one more letter", Record(1, 1, me + "x"), true, IdForm::kFile, V::kTypeMismatch,
       V::kOwnerMismatch},
      {"owner a prefix of the name", Record(2, 1, me.substr(0, me.size() - 1)), true, IdForm::kFile,
       V::kOwnerMismatch, V::kTypeMismatch},
      {"owner another user", Record(2, 1, "someone-else"), true, IdForm::kFile, V::kOwnerMismatch,
       V::kTypeMismatch},
      {"owner missing", BDict({{"mode", BInt(1)}, {"type", BInt(2)}}), true, IdForm::kFile, V::kOwnerMismatch,
       V::kTypeMismatch},
      {"trailing bytes after the record", rw + "i1e3:abc", true, IdForm::kFile, V::kClaimed, V::kTypeMismatch},
      {"no _TYPE stream", "", false, IdForm::kFile, V::kNoRecord, V::kNoRecord},
      {"empty _TYPE stream", "", true, IdForm::kFile, V::kRecordMalformed, V::kRecordMalformed},
      {"garbage", "<?xml version=\"1.0\"?>", true, IdForm::kFile, V::kRecordMalformed, V::kRecordMalformed},
      {"a list", "l4:typei2ee", true, IdForm::kFile, V::kRecordMalformed, V::kRecordMalformed},
      {"unclosed nesting", "d4:type" + std::string(50000, 'l'), true, IdForm::kFile, V::kRecordMalformed,
       V::kRecordMalformed},
      {"deep nesting beside a good record",
       BDict({{"a", std::string(30000, 'l') + std::string(30000, 'e')}, {"owner", BStr(me)}, {"type", BInt(2)}}),
       true, IdForm::kFile, V::kClaimed, V::kTypeMismatch},
      {"record over 64 KiB", rw + std::string(size_t(kMaxRecordBytes), ' '), true, IdForm::kFile,
       V::kRecordTooLarge, V::kRecordTooLarge},
      {"ID is a directory", rw, true, IdForm::kDirectory, V::kNotSyncFolderRoot, V::kNotSyncFolderRoot},
      {"ID a directory, no stream", "", false, IdForm::kDirectory, V::kNotSyncFolderRoot, V::kNotSyncFolderRoot},
  };
}

class FolderOverlay : public OverlayTest {};

TEST_F(FolderOverlay, EachHandlerClaimsOnlyRootsOfItsTypeAndUser) {
  int n = 0;
  for (const RootCase& c : RootCases()) {
    SCOPED_TRACE(c.name);
    // A folder of its own for each case, so no stream or ID from an earlier case can affect a
    // later one.
    std::wstring root = At(L"root" + std::to_wstring(n++));
    ASSERT_TRUE(MakeSyncRoot(root, c.withStream ? &c.stream : nullptr, c.id));
    // Whether a directory can carry the stream depends on the file system, so the write is tried
    // here and its failure skips the case instead of failing the test.
    if (c.id == IdForm::kDirectory && c.withStream && !WriteFileBytes(TypeStreamPath(root), c.stream))
      continue;  // no stream on a directory on this file system: the case is moot

    // The second argument is the record type to look for: 2 stands for the read-write handler, 1
    // for the read-only one.
    EXPECT_EQ(DecideFolderOverlay(root.c_str(), 2), c.readWrite) << Describe(DecideFolderOverlay(root.c_str(), 2));
    EXPECT_EQ(DecideFolderOverlay(root.c_str(), 1), c.readOnly);
    EXPECT_TRUE(c.readWrite == V::kClaimed ? Claims(rw.Get(), root) : Declines(rw.Get(), root));
    EXPECT_TRUE(c.readOnly == V::kClaimed ? Claims(ro.Get(), root) : Declines(ro.Get(), root));
  }
}

// Unlike the Done handler, the folder handlers never look upward: an item inside the root gets
// kNotSyncFolderRoot, and so do the .sync folder and its ID.
TEST_F(FolderOverlay, OnlyTheRootItselfIsClaimed) {
  std::wstring root = At(L"S");
  ASSERT_TRUE(MakeSyncRoot(root, Record(2, 1, UserNameUtf8())));
  ASSERT_TRUE(MakeFile(root + L"\\docs\\a.txt"));
  // Asserted, not just expected: if the root itself were not claimed, the declines below would
  // prove nothing.
  ASSERT_TRUE(Claims(rw.Get(), root));
  ASSERT_TRUE(Claims(rw.Get(), L"\\\\?\\" + root)) << "the long-path form of the same folder";
  for (const wchar_t* inside : {L"\\docs", L"\\docs\\a.txt", L"\\.sync", L"\\.sync\\ID"}) {
    SCOPED_TRACE(testing::Message() << inside);
    EXPECT_EQ(DecideFolderOverlay((root + inside).c_str(), 2), V::kNotSyncFolderRoot);
    EXPECT_TRUE(Declines(rw.Get(), root + inside));
    EXPECT_TRUE(Declines(ro.Get(), root + inside));
  }
  EXPECT_TRUE(Declines(rw.Get(), env.Scratch().Path())) << "the folder above the root";
}

TEST_F(FolderOverlay, UncFormOfARoot) {
  UncShare share;
  if (!share.Serves()) GTEST_SKIP() << Utf8(share.Why());
  std::wstring root = share.Local() + L"\\S";
  ASSERT_TRUE(MakeSyncRoot(root, Record(2, 1, UserNameUtf8())));
  // The root is made through the local path and then asked about only through the share.
  std::wstring unc = share.Unc(root);
  EXPECT_TRUE(Claims(rw.Get(), unc));
  // The long form of a UNC path replaces its two leading backslashes, hence substr(2).
  EXPECT_TRUE(Claims(rw.Get(), L"\\\\?\\UNC\\" + unc.substr(2)));
  EXPECT_TRUE(Declines(ro.Get(), unc));
}

// The switch is read only after the type and owner have matched; a switch
// read earlier would have made the first verdicts kOverlaysOff.
TEST_F(FolderOverlay, SwitchIsReadOnlyForARootOfTheRightTypeAndUser) {
  std::wstring mine = At(L"mine");
  std::wstring theirs = At(L"theirs");
  ASSERT_TRUE(MakeSyncRoot(mine, Record(2, 1, UserNameUtf8())));
  ASSERT_TRUE(MakeSyncRoot(theirs, Record(2, 1, "someone-else")));
  // Off from the start, so a verdict other than kOverlaysOff shows that an earlier check had
  // already declined.
  ASSERT_TRUE(env.SetEnableOverlay(0));

  FolderFacts facts;
  // The record has type 2 and kind 1 is asked for, so the decision ends at the type.
  EXPECT_EQ(DecideFolderOverlay(mine.c_str(), 1, &facts), V::kTypeMismatch);
  EXPECT_EQ(facts.record.type, 2);
  EXPECT_EQ(facts.userName, L"") << "the user name is not asked for a root of another type";
  EXPECT_EQ(DecideFolderOverlay(theirs.c_str(), 2, &facts), V::kOwnerMismatch);
  // The owner check is the step that fetches the user name, so the facts hold it once the type has
  // matched.
  EXPECT_EQ(facts.userName, UserName());
  // Type and owner both match here, which makes this the first of the calls to get as far as the
  // switch.
  EXPECT_EQ(DecideFolderOverlay(mine.c_str(), 2), V::kOverlaysOff);
  EXPECT_TRUE(Declines(rw.Get(), mine));
}

struct SwitchState {
  const char* name;
  // The type and data below are used only with action 1.
  int action;  // 1 value set, 2 value removed, 3 key removed
  DWORD type;
  // The raw bytes of the value, lowest byte first for a REG_DWORD: {1, 0, 0, 0} is 1.
  std::vector<BYTE> data;
  bool on;
};

TEST_F(FolderOverlay, EnableOverlayDecidesForBothHandlersOnEveryCall) {
  std::wstring readWrite = At(L"rw");
  std::wstring readOnly = At(L"ro");
  ASSERT_TRUE(MakeSyncRoot(readWrite, Record(2, 1, UserNameUtf8())));
  ASSERT_TRUE(MakeSyncRoot(readOnly, Record(1, 1, UserNameUtf8())));
  // The rows run in this order on one key, each starting from what the previous one left. "Back to
  // 1" follows a removed value, so it also shows that an earlier "off" is not kept.
  const SwitchState states[] = {
      {"1", 1, REG_DWORD, {1, 0, 0, 0}, true},
      {"0", 1, REG_DWORD, {0, 0, 0, 0}, false},
      {"REG_SZ \"0\" counts as on", 1, REG_SZ, SzData(L"0"), true},
      {"value missing", 2, 0, {}, false},
      {"back to 1", 1, REG_DWORD, {1, 0, 0, 0}, true},
      {"key missing", 3, 0, {}, false},
  };
  for (const SwitchState& s : states) {
    SCOPED_TRACE(s.name);
    bool changed = s.action == 1   ? env.SetEnableOverlayRaw(s.type, s.data)
                   : s.action == 2 ? env.RemoveEnableOverlay()
                                   : env.RemoveSettingsKey();
    ASSERT_TRUE(changed);
    EXPECT_TRUE(s.on ? Claims(rw.Get(), readWrite) : Declines(rw.Get(), readWrite));
    EXPECT_TRUE(s.on ? Claims(ro.Get(), readOnly) : Declines(ro.Get(), readOnly));
    // The switch never widens what a handler claims: a root of the other type is declined in each
    // state, on or off.
    EXPECT_TRUE(Declines(rw.Get(), readOnly));
    EXPECT_TRUE(Declines(ro.Get(), readWrite));
  }
}

// The same two handler objects are used throughout, so an answer kept from an earlier call would
// show up as a wrong one after the next change on disk.
TEST_F(FolderOverlay, EveryCallProbesTheDiskAgain) {
  std::wstring root = At(L"S");
  // A plain folder without .sync at this point, so the first query has to decline.
  ASSERT_TRUE(MakeDirs(root));
  EXPECT_TRUE(Declines(rw.Get(), root));
  ASSERT_TRUE(MakeSyncRoot(root, Record(2, 1, UserNameUtf8())));
  EXPECT_TRUE(Claims(rw.Get(), root)) << "a root made after a first query";
  // Only the type changes, from 2 to 1, so the claim has to move from the read-write handler to
  // the read-only one.
  ASSERT_TRUE(WriteFileBytes(TypeStreamPath(root), Record(1, 1, UserNameUtf8())));
  EXPECT_TRUE(Declines(rw.Get(), root));
  EXPECT_TRUE(Claims(ro.Get(), root)) << "a record changed in place";

  // A record held open without sharing cannot be read: declined until it
  // is let go.
  UniqueHandle lock(CreateFileW(TypeStreamPath(root).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(lock);
  // A stream that exists but cannot be opened gets the same verdict as one that is not there.
  EXPECT_EQ(DecideFolderOverlay(root.c_str(), 1), V::kNoRecord);
  EXPECT_TRUE(Declines(ro.Get(), root));
  // Closes the handle, which ends the sharing conflict; the very next query must be able to read
  // the record again.
  lock.Reset();
  EXPECT_TRUE(Claims(ro.Get(), root));

  // The record was still good a moment ago, so this decline is due to the missing ID.
  ASSERT_TRUE(DeleteFileW((root + L"\\.sync\\ID").c_str()));
  EXPECT_TRUE(Declines(ro.Get(), root)) << "ID removed";
}

TEST_F(FolderOverlay, OddPathsAreDeclinedQuietly) {
  // 40000 units exceed the 32767 that a Windows path can have.
  const std::wstring longName(40000, L'a');
  const std::wstring longSlashes(40000, L'\\');
  const std::wstring paths[] = {
      L"",
      L"\\",
      L"\\\\",
      L"\\\\?\\",
      L"\\\\?\\UNC\\",
      L"\\\\?\\Volume{00000000-0000-0000-0000-000000000000}\\",
      L"\\\\.\\pipe\\none",
      L"C:",
      L"C:\\",
      L"NUL",
      L"::::",
      L"C:\\" + longName,
      L"\\\\?\\C:\\" + longName,
      longSlashes,
      At(L"missing\\deeper"),
  };
  // Only the answer is checked, not the verdict, since which check turns such a path away does not
  // matter here.
  for (const std::wstring& path : paths) {
    SCOPED_TRACE(testing::Message() << "path of " << path.size() << " units");
    EXPECT_TRUE(Declines(rw.Get(), path));
    EXPECT_TRUE(Declines(ro.Get(), path));
  }
  // A null path is an ordinary decline, not an error code such as E_POINTER.
  EXPECT_EQ(rw->IsMemberOf(nullptr, 0), S_FALSE);
  EXPECT_EQ(ro->IsMemberOf(nullptr, 0), S_FALSE);
}

// Each query adds two lines, the item and then the answer, so the three queries add six. The root
// appears twice with different answers because each handler logs its own query under the same
// label.
TEST_F(FolderOverlay, LogsTheItemAndTheAnswer) {
  std::wstring root = At(L"S");
  std::wstring file = At(L"plain.txt");
  ASSERT_TRUE(MakeSyncRoot(root, Record(1, 1, UserNameUtf8())));
  ASSERT_TRUE(MakeFile(file));
  // Lines from the set-up are already in the log; the comparison below starts after them.
  size_t before = env.LogMessages().size();
  ASSERT_GT(before, 0u) << "the log is on and written to " << Utf8(env.LogPath());

  EXPECT_TRUE(Declines(rw.Get(), file));
  EXPECT_TRUE(Claims(ro.Get(), root));
  EXPECT_TRUE(Declines(rw.Get(), root));
  std::vector<std::wstring> messages = env.LogMessages();
  // Has to hold before the copy, or the start of the range would lie past its end.
  ASSERT_GE(messages.size(), before);
  std::vector<std::wstring> added(messages.begin() + long(before), messages.end());
  EXPECT_EQ(added, (std::vector<std::wstring>{
                       L"ShellFolderOverlayIcon " + file, L"FALSE",
                       L"ShellFolderOverlayIcon " + root, L"OK",
                       L"ShellFolderOverlayIcon " + root, L"FALSE",
                   }));
}

TEST_F(FolderOverlay, NothingIsLoggedWithTheLogOff) {
  std::wstring root = At(L"S");
  ASSERT_TRUE(MakeSyncRoot(root, Record(2, 1, UserNameUtf8())));
  ASSERT_TRUE(env.SetLog(false));
  // The switch is applied when the object count changes.
  module->Handler(kROClsid).Reset();
  // Counted after the extra handler has come and gone, so a line written while the switch was
  // being applied is not blamed on the queries.
  size_t before = env.LogMessages().size();
  EXPECT_TRUE(Claims(rw.Get(), root));
  EXPECT_TRUE(Declines(ro.Get(), root));
  EXPECT_EQ(env.LogMessages().size(), before);
}

}  // namespace
}  // namespace ssio::test
