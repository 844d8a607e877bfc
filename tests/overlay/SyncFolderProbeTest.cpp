// The probe pieces on real folders, streams and a redirected registry: what
// makes a root, how a _TYPE record reads (and what it reads as when it is
// broken, hostile or huge), the user name and the EnableOverlay switch.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "win/UniqueHandle.h"
#include "overlay/OverlayFixture.h"
#include "overlay/SyncFolderProbe.h"

namespace ssio::test {
namespace {

// Builds sync folders on disk and settings in a redirected registry, then asks the probe functions
// about them. MakeSyncRoot lays down .sync\ID with an optional _TYPE stream; ProbeSyncFolderRecord
// reports how reading that stream went, and ReadSyncFolderRecord only whether it could be opened.
// Once a stream is opened the record is fully assigned, with defaults if it is broken or too
// large; without a stream it is left alone. The switch tests change the registry value between
// calls and expect the new answer at once.
TEST(IsSyncFolderRoot, NeedsIdToBeAFileInsideDotSync) {
  ScratchDir scratch;
  ASSERT_TRUE(MakeSyncRoot(scratch / L"file", nullptr, IdForm::kFile));
  ASSERT_TRUE(MakeSyncRoot(scratch / L"dir", nullptr, IdForm::kDirectory));
  ASSERT_TRUE(MakeDirs(scratch / L"emptysync\\.sync"));
  ASSERT_TRUE(MakeFile(scratch / L"plain\\ID"));
  ASSERT_TRUE(MakeFile(scratch / L"syncfile\\.sync"));

  EXPECT_TRUE(IsSyncFolderRoot(scratch / L"file"));
  // The long-path prefix must survive the joining of .sync\ID to the root.
  EXPECT_TRUE(IsSyncFolderRoot(L"\\\\?\\" + (scratch / L"file")));
  EXPECT_FALSE(IsSyncFolderRoot(scratch / L"dir")) << "ID is a directory";
  EXPECT_FALSE(IsSyncFolderRoot(scratch / L"emptysync"));
  EXPECT_FALSE(IsSyncFolderRoot(scratch / L"plain")) << "ID not inside .sync";
  EXPECT_FALSE(IsSyncFolderRoot(scratch / L"syncfile")) << ".sync is a file";
  EXPECT_FALSE(IsSyncFolderRoot(scratch / L"missing"));
  EXPECT_FALSE(IsSyncFolderRoot(scratch / L"file\\.sync\\ID")) << "ID is no root of its own";
}

// One stream and what reading it must leave behind. Where the status is not kRead, the expected
// fields are the defaults: 0, false and an empty owner.
struct RecordCase {
  const char* name;
  std::string stream;
  RecordStatus status;
  int32_t type;
  bool mode;
  std::wstring owner;
};

// In bencode l opens a list and e closes it, so a depth of 2 gives llee, or ll when left unclosed.
// Large depths would exhaust the stack of a reader that recurses once per level.
std::string Nested(size_t depth, bool closed) {
  return std::string(depth, 'l') + (closed ? std::string(depth, 'e') : std::string());
}

// The record padded with bytes after its end to exactly size bytes.
std::string PaddedTo(const std::string& record, size_t size) { return record + std::string(size - record.size(), 'x'); }

// Type keeps its low 32 bits: 4294967298 is 2^32 + 2 and -4294967294 is -2^32 + 2, so both read as
// 2. Mode is cut the same way before it is compared with zero. A value of the wrong kind leaves
// its field at the default without spoiling the record. The size bound covers the whole stream, so
// one byte of padding too many declines a record that is valid in itself. In the overlong string,
// 99999 bytes are announced and two follow.
std::vector<RecordCase> RecordCases() {
  const std::string full = Record(2, 1, "jdoe");
  return {
      {"client record", Record(1, 1, "jdoe"), RecordStatus::kRead, 1, true, L"jdoe"},
      {"read-write, mode 0", Record(2, 0, "jdoe"), RecordStatus::kRead, 2, false, L"jdoe"},
      {"trailing bytes ignored", full + "garbage:4:zzzz", RecordStatus::kRead, 2, true, L"jdoe"},
      {"unknown keys ignored", BDict({{"id", BStr("xyz")}, {"mode", BInt(1)}, {"peers", "li1ei2ee"}, {"type", BInt(2)}}),
       RecordStatus::kRead, 2, true, L""},
      {"type is the low 32 bits", BDict({{"type", BInt(4294967298LL)}}), RecordStatus::kRead, 2, false, L""},
      {"negative type wraps too", BDict({{"type", BInt(-4294967294LL)}}), RecordStatus::kRead, 2, false, L""},
      {"type as a string", BDict({{"type", BStr("1")}}), RecordStatus::kRead, 0, false, L""},
      {"type as a list", BDict({{"type", "li2ee"}}), RecordStatus::kRead, 0, false, L""},
      {"mode any non-zero", BDict({{"mode", BInt(-7)}}), RecordStatus::kRead, 0, true, L""},
      {"mode 2^32 has low bits 0", BDict({{"mode", BInt(4294967296LL)}}), RecordStatus::kRead, 0, false, L""},
      {"mode as a string", BDict({{"mode", BStr("1")}}), RecordStatus::kRead, 0, false, L""},
      {"owner as an integer", BDict({{"owner", BInt(5)}}), RecordStatus::kRead, 0, false, L""},
      {"owner in UTF-8", BDict({{"owner", BStr("J\xC3\xBCrgen")}}), RecordStatus::kRead, 0, false, L"J\u00FCrgen"},
      {"deep nesting inside the record",
       BDict({{"a", Nested(20000, true)}, {"mode", BInt(1)}, {"owner", BStr("jdoe")}, {"type", BInt(1)}}),
       RecordStatus::kRead, 1, true, L"jdoe"},
      {"exactly the bound", PaddedTo(full, size_t(kMaxRecordBytes)), RecordStatus::kRead, 2, true, L"jdoe"},
      {"one byte over the bound", PaddedTo(full, size_t(kMaxRecordBytes) + 1), RecordStatus::kTooLarge, 0, false, L""},
      {"empty stream", "", RecordStatus::kMalformed, 0, false, L""},
      {"garbage", "\xFF\xFE not bencode at all", RecordStatus::kMalformed, 0, false, L""},
      {"a list, not a dictionary", "li2ei1ee", RecordStatus::kMalformed, 0, false, L""},
      {"a bare integer", "i2e", RecordStatus::kMalformed, 0, false, L""},
      {"cut short", full.substr(0, full.size() - 3), RecordStatus::kMalformed, 0, false, L""},
      {"string length past the end", "d4:type99999:xe", RecordStatus::kMalformed, 0, false, L""},
      {"unclosed deep nesting", "d1:a" + Nested(60000, false), RecordStatus::kMalformed, 0, false, L""},
  };
}

TEST(ReadSyncFolderRecord, ReadsEveryRecordShapeSafely) {
  ScratchDir scratch;
  int n = 0;
  for (const RecordCase& c : RecordCases()) {
    SCOPED_TRACE(c.name);
    // A numbered folder per case, so no stream from an earlier case can be read by mistake.
    std::wstring root = scratch / (L"r" + std::to_wstring(n++));
    ASSERT_TRUE(MakeSyncRoot(root, c.stream));
    // Every field is assigned, the defaults included.
    SyncFolderRecord record;
    // The starting values differ from what the case expects: no case has type 99, mode is
    // inverted, and no owner is called stale. A field that is skipped therefore shows up.
    record.type = 99;
    record.mode = !c.mode;
    record.owner = L"stale";
    EXPECT_EQ(ProbeSyncFolderRecord(root, record), c.status);
    EXPECT_EQ(record.type, c.type);
    EXPECT_EQ(record.mode, c.mode);
    EXPECT_EQ(record.owner, c.owner);
    SyncFolderRecord again;
    // True for malformed and oversized streams as well, so it does not tell that a record was
    // understood.
    EXPECT_TRUE(ReadSyncFolderRecord(root, again)) << "the stream could be opened";
  }
}

TEST(ReadSyncFolderRecord, WithoutAStreamLeavesTheRecordUntouched) {
  ScratchDir scratch;
  ASSERT_TRUE(MakeSyncRoot(scratch / L"nostream", nullptr));
  ASSERT_TRUE(MakeDirs(scratch / L"plain"));
  // Three ways to have no stream: an ID without one, a folder without .sync, and no folder at all.
  for (const wchar_t* name : {L"nostream", L"plain", L"missing"}) {
    SCOPED_TRACE(testing::Message() << name);
    SyncFolderRecord record;
    // Values other than the defaults, so that a record reset to defaults can be told from one left
    // alone.
    record.type = 7;
    record.mode = true;
    record.owner = L"kept";
    EXPECT_EQ(ProbeSyncFolderRecord(scratch / name, record), RecordStatus::kNoStream);
    EXPECT_FALSE(ReadSyncFolderRecord(scratch / name, record));
    EXPECT_EQ(record.type, 7);
    EXPECT_TRUE(record.mode);
    EXPECT_EQ(record.owner, L"kept");
  }
}

TEST(ReadSyncFolderRecord, ReadsTheStreamOfAnIdThatIsADirectory) {
  // Whether the folder is a root is a separate question; the record is
  // read wherever the stream can be opened.
  ScratchDir scratch;
  ASSERT_TRUE(MakeSyncRoot(scratch / L"r", nullptr, IdForm::kDirectory));
  // The stream is written apart from the root, so a file system that refuses it leads to a skip
  // and not a failure.
  if (!WriteFileBytes(TypeStreamPath(scratch / L"r"), Record(2, 1, "jdoe")))
    GTEST_SKIP() << "this file system keeps no stream on a directory";
  SyncFolderRecord record;
  EXPECT_EQ(ProbeSyncFolderRecord(scratch / L"r", record), RecordStatus::kRead);
  EXPECT_EQ(record.type, 2);
}

TEST(ReadSyncFolderRecord, HugeStreamIsDeclinedWithoutBeingRead) {
  ScratchDir scratch;
  // The record at the front has type 2, so the type 0 expected below shows that it was not taken
  // from the oversized stream.
  ASSERT_TRUE(MakeSyncRoot(scratch / L"r", Record(2, 1, "jdoe")));
  // A valid record at the start of a 3 GiB stream (sparse where the file
  // system allows): reading it whole would exhaust a 32-bit Explorer.
  UniqueHandle stream(CreateFileW(TypeStreamPath(scratch / L"r").c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(stream);
  FILE_END_OF_FILE_INFO end;
  // 3221225472 bytes, more than a signed 32-bit number holds; the LL suffix keeps the shift itself
  // from overflowing.
  end.EndOfFile.QuadPart = 3LL << 30;
  BOOL grown = SetFileInformationByHandle(stream.Get(), FileEndOfFileInfo, &end, sizeof end);
  // Closed before the probe, because a writer still open can make a reader's own open fail on
  // sharing, and that would read as no stream.
  stream.Reset();
  if (!grown) GTEST_SKIP() << "no room for a 3 GiB stream here";

  SyncFolderRecord record;
  EXPECT_EQ(ProbeSyncFolderRecord(scratch / L"r", record), RecordStatus::kTooLarge);
  EXPECT_EQ(record.type, 0);
  EXPECT_FALSE(record.mode);
  EXPECT_EQ(record.owner, L"");
}

TEST(ReadSyncFolderRecord, LockedStreamReadsAsNoStream) {
  ScratchDir scratch;
  ASSERT_TRUE(MakeSyncRoot(scratch / L"r", Record(2, 1, "jdoe")));
  // A share mode of 0 refuses other opens of the stream for as long as this handle lives.
  UniqueHandle lock(CreateFileW(TypeStreamPath(scratch / L"r").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(lock);
  SyncFolderRecord record;
  EXPECT_EQ(ProbeSyncFolderRecord(scratch / L"r", record), RecordStatus::kNoStream);
  // Reading the same stream successfully after this shows that the lock alone caused kNoStream.
  lock.Reset();
  EXPECT_EQ(ProbeSyncFolderRecord(scratch / L"r", record), RecordStatus::kRead);
  EXPECT_EQ(record.type, 2);
}

TEST(CurrentUserName, IsTheLogonNameOfTheThread) {
  // Two empty names would also compare equal below, so emptiness is ruled out first.
  EXPECT_FALSE(CurrentUserName().empty());
  EXPECT_EQ(CurrentUserName(), UserName());
}

// Raw registry bytes and the switch state they must give; the type is varied to show that it plays
// no part.
struct SwitchCase {
  const char* name;
  DWORD type;  // REG_NONE with no data: the value is removed
  std::vector<BYTE> data;
  bool on;
};

// The first four bytes, lowest first, are taken as a number, and anything but zero is on. A single
// byte 1 still counts as on, although fewer than four bytes are there. An empty REG_SZ holds just
// its zero terminator and is off.
std::vector<SwitchCase> SwitchCases() {
  return {
      {"DWORD 1", REG_DWORD, {1, 0, 0, 0}, true},
      {"DWORD 2", REG_DWORD, {2, 0, 0, 0}, true},
      {"DWORD 0", REG_DWORD, {0, 0, 0, 0}, false},
      {"DWORD high byte only", REG_DWORD, {0, 0, 0, 0x80}, true},
      {"REG_SZ \"0\" is the bytes 30 00 00 00", REG_SZ, SzData(L"0"), true},
      {"REG_SZ \"1\"", REG_SZ, SzData(L"1"), true},
      {"empty REG_SZ", REG_SZ, SzData(L""), false},
      {"REG_SZ longer than four bytes", REG_SZ, SzData(L"10"), true},
      {"QWORD 1", REG_QWORD, {1, 0, 0, 0, 0, 0, 0, 0}, true},
      {"QWORD 2^32: its first four bytes are 0", REG_QWORD, {0, 0, 0, 0, 1, 0, 0, 0}, false},
      {"one byte", REG_BINARY, {1}, true},
      {"no bytes", REG_BINARY, {}, false},
      {"missing value", REG_NONE, {}, false},
  };
}

TEST(IsOverlayEnabled, ReadsTheFirstFourBytesOfTheValueWhateverItsType) {
  OverlayEnvironment env;
  ASSERT_TRUE(env.Ok());
  // The environment starts with the switch on, so the off results below come from the changes made
  // here.
  EXPECT_TRUE(IsOverlayEnabled());
  for (const SwitchCase& c : SwitchCases()) {
    SCOPED_TRACE(c.name);
    if (c.type == REG_NONE)
      ASSERT_TRUE(env.RemoveEnableOverlay());
    else
      ASSERT_TRUE(env.SetEnableOverlayRaw(c.type, c.data));
    // Read again on every call: no cache to outlive a change.
    EXPECT_EQ(IsOverlayEnabled(), c.on);
  }
  // Done last, since the cases above need the key to hold their value.
  ASSERT_TRUE(env.RemoveSettingsKey());
  EXPECT_FALSE(IsOverlayEnabled()) << "no key at all";
}

TEST(IsOverlayEnabled, OnlyHkeyCurrentUserCounts) {
  OverlayEnvironment env;
  ASSERT_TRUE(env.Ok());
  // With the user's key gone, the machine-wide value set below is the one EnableOverlay left to
  // find.
  ASSERT_TRUE(env.RemoveSettingsKey());
  // Redirected so that the value is written to a scratch key and not to the machine's real
  // settings.
  RedirectedHive machine(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(machine.Ok());
  ASSERT_TRUE(SetDword(machine.Scratch(), L"Software\\Veltaro\\Sync", L"EnableOverlay", 1));
  EXPECT_FALSE(IsOverlayEnabled());
}

}  // namespace
}  // namespace ssio::test
