// The slot list read from a redirected HKEY_LOCAL_MACHINE, both views: the
// order Explorer takes, the cut-off after 11, our three found by class
// identifier, a server that is missing still counted.
#include "doctor/Slots.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ssio/Version.h"
#include "support/KeySecurity.h"
#include "win/RegistryKey.h"
#include "support/RedirectedHive.h"
#include "support/ScratchDir.h"
#include "support/SyncTree.h"

namespace ssio::doctor {
namespace {

using test::RedirectedHive;

struct Identifier {
  std::wstring name;
  std::wstring classId;
  std::wstring server;  // empty: no InprocServer32
};

void Register(const Identifier& identifier) {
  ASSERT_TRUE(test::SetString(HKEY_LOCAL_MACHINE, (std::wstring(kIdentifiersKey) + L"\\" + identifier.name).c_str(),
                              nullptr, identifier.classId));
  if (identifier.server.empty()) return;
  ASSERT_TRUE(test::SetString(HKEY_LOCAL_MACHINE,
                              (L"Software\\Classes\\CLSID\\" + identifier.classId + L"\\InprocServer32").c_str(),
                              nullptr, identifier.server));
}

std::wstring ForeignClassId(int n) {
  wchar_t text[64];
  swprintf(text, 64, L"{0000%04X-1111-2222-3333-444455556666}", n);
  return text;
}

// Our three, served by a file that exists (this test program).
void RegisterOurs(const std::wstring& server) {
  for (const OurHandler& handler : OurHandlers()) Register({handler.identifierName, handler.classIdText, server});
}

std::wstring ExistingServer() { return test::ProgramFolder() + L"\\doctor-tests.exe"; }

std::vector<std::wstring> Names(const ViewSlots& slots) {
  std::vector<std::wstring> names;
  for (const SlotEntry& entry : slots.entries) names.push_back(entry.keyName);
  return names;
}

class DoctorSlotsHive : public ::testing::Test {
 protected:
  RedirectedHive m_hive{HKEY_LOCAL_MACHINE};
  void SetUp() override { ASSERT_TRUE(m_hive.Ok()); }
};

TEST_F(DoctorSlotsHive, FewIdentifiersLeaveOursInsideInBothViews) {
  Register({L"Foreign1", ForeignClassId(1), ExistingServer()});
  Register({L"zzz Last", ForeignClassId(2), ExistingServer()});
  RegisterOurs(ExistingServer());
  for (REGSAM view : {REGSAM(KEY_WOW64_64KEY), REGSAM(KEY_WOW64_32KEY)}) {
    ViewSlots slots = ReadSlots(HKEY_LOCAL_MACHINE, ViewName(view), view);
    ASSERT_EQ(slots.openError, ERROR_SUCCESS);
    const std::wstring ours = L"!Veltaro Sync " SSIO_VERSION_WIDE_TEXT;
    std::vector<std::wstring> expected = {ours + L"Done", ours + L"RO", ours + L"RW", L"Foreign1", L"zzz Last"};
    EXPECT_EQ(Names(slots), expected);
    for (const OurHandler& handler : OurHandlers()) {
      const SlotEntry* entry = FindOurs(slots, handler);
      ASSERT_NE(entry, nullptr) << handler.label;
      EXPECT_TRUE(entry->inside);
      EXPECT_TRUE(entry->serverExists);
      EXPECT_TRUE(SlotFindings(slots, handler).empty());
    }
  }
  EXPECT_TRUE(MakeSlotsReport(HKEY_LOCAL_MACHINE).findings.empty());
}

TEST_F(DoctorSlotsHive, FourteenForeignNamesSortingFirstPushOursPastTheCutOff) {
  // Half with leading blanks, half with a "!" name that sorts before ours,
  // as products name theirs to come first.
  for (int i = 0; i < 14; ++i) {
    std::wstring name = i % 2 ? std::wstring(size_t(1 + i % 3), L' ') + L"Foreign" + std::to_wstring(i)
                              : L"!Acme" + std::to_wstring(i);
    Register({name, ForeignClassId(i), ExistingServer()});
  }
  Register({L"Zed after ours", ForeignClassId(99), ExistingServer()});
  RegisterOurs(ExistingServer());
  ViewSlots slots = ReadSlots(HKEY_LOCAL_MACHINE, ViewName(KEY_WOW64_64KEY), KEY_WOW64_64KEY);
  ASSERT_EQ(slots.entries.size(), 18u);
  EXPECT_EQ(slots.entries[0].keyName, L"   Foreign11");  // the most blanks first
  EXPECT_EQ(slots.entries[17].keyName, L"Zed after ours");
  int position = 15;
  for (const OurHandler& handler : OurHandlers()) {
    const SlotEntry* entry = FindOurs(slots, handler);
    ASSERT_NE(entry, nullptr) << handler.label;
    EXPECT_EQ(entry->position, position++);
    EXPECT_FALSE(entry->inside);
    std::vector<Finding> findings = SlotFindings(slots, handler);
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].code, FindingCode::kForeignTakeSlots);
    // One finding for the three: every identifier ahead of the last of ours,
    // grouped by product (all 14 are served by one file here), and how many
    // must go for ours to fit.
    EXPECT_EQ(findings[0].handler, L"Done, RO, RW");
    EXPECT_EQ(findings[0].value, L"15, 16, 17");
    EXPECT_EQ(findings[0].number, 17 - kUsableSlots);
    std::vector<std::wstring> ahead(14);
    for (size_t i = 0; i < 14; ++i) ahead[i] = slots.entries[i].keyName;
    EXPECT_EQ(findings[0].names, ahead);
    ASSERT_EQ(findings[0].groups.size(), 1u);
    EXPECT_EQ(findings[0].groups[0].names, ahead);
    EXPECT_EQ(findings[0].groups[0].server, ExistingServer());
    EXPECT_NE(FindingText(findings[0]).find(L"remove 6 ahead"), std::wstring::npos) << FindingText(findings[0]);
  }
  EXPECT_EQ(MakeSlotsReport(HKEY_LOCAL_MACHINE).findings.size(), 1u);
}

TEST_F(DoctorSlotsHive, AnIdentifierWithAMissingServerIsListedAndCounted) {
  test::ScratchDir scratch(L"doctor-slots");
  Register({L" Gone", ForeignClassId(7), scratch / L"uninstalled.dll"});
  Register({L" NoServer", ForeignClassId(8), L""});
  Register({L" NotAClass", L"not a guid", L""});
  RegisterOurs(ExistingServer());
  ViewSlots slots = ReadSlots(HKEY_LOCAL_MACHINE, ViewName(KEY_WOW64_32KEY), KEY_WOW64_32KEY);
  ASSERT_EQ(slots.entries.size(), 6u);
  EXPECT_EQ(slots.entries[0].keyName, L" Gone");
  EXPECT_TRUE(slots.entries[0].classIdValid);
  EXPECT_TRUE(slots.entries[0].serverRegistered);
  EXPECT_FALSE(slots.entries[0].serverExists);
  EXPECT_FALSE(slots.entries[1].serverRegistered);
  EXPECT_FALSE(slots.entries[2].classIdValid);
  EXPECT_EQ(FindOurs(slots, OurHandlers()[0])->position, 4);
  SlotsReport report = MakeSlotsReport(HKEY_LOCAL_MACHINE);
  EXPECT_TRUE(report.findings.empty());
  bool noted = false;
  for (const std::wstring& note : report.notes) noted |= note.find(L"\" Gone\"") != std::wstring::npos;
  EXPECT_TRUE(noted);
}

TEST_F(DoctorSlotsHive, OursMissingOrServedByAMissingFileIsAFinding) {
  test::ScratchDir scratch(L"doctor-slots");
  EXPECT_EQ(MakeSlotsReport(HKEY_LOCAL_MACHINE).findings.size(), 3u);  // none registered
  RegisterOurs(scratch / L"SyncShellIconOverlay.dll");
  SlotsReport report = MakeSlotsReport(HKEY_LOCAL_MACHINE);
  ASSERT_EQ(report.findings.size(), 3u);
  EXPECT_EQ(report.findings[0].code, FindingCode::kServerMissing);
  EXPECT_EQ(report.findings[0].subject, scratch / L"SyncShellIconOverlay.dll");
  // A module of this version sits beside this program, as beside a doctor
  // in a release: the next step registers that very file.
  if (OwnView() == ExplorerView()) {
    const std::wstring beside = test::ProgramFolder() + L"\\SyncShellIconOverlay.dll";
    EXPECT_EQ(report.findings[0].other, beside);
    EXPECT_NE(NextStep(report.findings[0]).find(L"regsvr32 /n /i:S \"" + beside + L"\""), std::wstring::npos)
        << test::Utf8(NextStep(report.findings[0]));
  }
}

// A key whose security denies reading: Explorer cannot read it either.
// Whether the platform enforces a key's security is probed on a key of
// its own, independent of the code under test.
TEST_F(DoctorSlotsHive, AnUnreadableIdentifiersKeyIsAFinding) {
  if (!test::PlatformEnforcesKeySecurity())
    GTEST_SKIP() << "this platform opens a key for reading whatever its security says";
  ASSERT_TRUE(test::DenyKeyRead(HKEY_LOCAL_MACHINE, kIdentifiersKey));
  ViewSlots slots = ReadSlots(HKEY_LOCAL_MACHINE, ViewName(KEY_WOW64_64KEY), KEY_WOW64_64KEY);
  EXPECT_EQ(slots.openError, ERROR_ACCESS_DENIED);
  SlotsReport report = MakeSlotsReport(HKEY_LOCAL_MACHINE);
  ASSERT_FALSE(report.findings.empty());
  EXPECT_EQ(report.findings[0].code, FindingCode::kIdentifiersUnreadable);
}

// Entries of another version of ours: recognised as ours by name, never
// taken for this version's, and the only ones the fix removes.
TEST_F(DoctorSlotsHive, OlderEntriesOfOursAreRecognisedAndOnlyTheyAreRemoved) {
  test::ScratchDir scratch(L"doctor-slots");
  // OurHandlers() is Done, RO, RW; older versions used the same classes.
  const std::pair<const wchar_t*, int> older[] = {{L"!Veltaro Sync 2.4.2Done", 0}, {L"!Veltaro Sync 2.4.2RO", 1},
                                                  {L"!Veltaro Sync 2.4.2RW", 2}, {L"!Veltaro Sync 2.3.0Done", 0}};
  for (const auto& entry : older)
    Register({entry.first, OurHandlers()[size_t(entry.second)].classIdText, scratch / L"old\\SyncShellIconOverlay.dll"});
  // Eight foreign names that sort before ours and the older ones.
  for (int i = 0; i < 8; ++i) Register({L"!Acme" + std::to_wstring(i), ForeignClassId(i), ExistingServer()});
  Register({L"!Veltaro Sync Other", ForeignClassId(40), ExistingServer()});  // not a version: foreign
  RegisterOurs(ExistingServer());
  ViewSlots slots = ReadSlots(HKEY_LOCAL_MACHINE, ViewName(KEY_WOW64_64KEY), KEY_WOW64_64KEY);
  int olderCount = 0;
  for (const SlotEntry& entry : slots.entries) {
    if (!entry.olderVersion.empty()) {
      ++olderCount;
      EXPECT_EQ(entry.ours, nullptr) << entry.keyName;
    }
  }
  EXPECT_EQ(olderCount, 4);
  const OurHandler& done = OurHandlers()[0];
  ASSERT_NE(FindOurs(slots, done), nullptr);
  EXPECT_EQ(FindOurs(slots, done)->keyName, done.identifierName);
  // 8 foreign and 4 older ones ahead: Done is 13th (RW 15th). Without the
  // older ones they are 9th to 11th, inside, so only the older ones are named.
  std::vector<Finding> findings = SlotFindings(slots, done);
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(findings[0].code, FindingCode::kOlderOursTakeSlots);
  EXPECT_EQ(findings[0].number, 4);  // RW is 15th
  ASSERT_FALSE(findings[0].groups.empty());
  EXPECT_EQ(findings[0].groups[0].names.size(), 4u);  // our older ones first

  SlotsReport report = MakeSlotsReport(HKEY_LOCAL_MACHINE);
  std::vector<Removal> removals = RemoveOlderOurs(HKEY_LOCAL_MACHINE, report);
  ASSERT_EQ(removals.size(), 4u);
  for (const Removal& removal : removals) EXPECT_EQ(removal.error, ERROR_SUCCESS) << removal.name;
  ViewSlots after = ReadSlots(HKEY_LOCAL_MACHINE, ViewName(KEY_WOW64_64KEY), KEY_WOW64_64KEY);
  EXPECT_EQ(after.entries.size(), slots.entries.size() - 4);
  for (const SlotEntry& entry : after.entries) EXPECT_TRUE(entry.olderVersion.empty()) << entry.keyName;
  for (const OurHandler& handler : OurHandlers()) EXPECT_TRUE(SlotFindings(after, handler).empty()) << handler.label;
  // The class keys are this version's too: they stay.
  for (const OurHandler& handler : OurHandlers())
    EXPECT_TRUE(OpenKeyForRead(HKEY_LOCAL_MACHINE,
                               (L"Software\\Classes\\CLSID\\" + std::wstring(handler.classIdText)).c_str()))
        << handler.label;
}

TEST(DoctorSlots, OlderVersionsOfOurNamesAreTold) {
  struct Case {
    const wchar_t* name;
    const wchar_t* version;
  };
  const std::wstring current = L"!Veltaro Sync " SSIO_VERSION_WIDE_TEXT L"RW";
  const Case cases[] = {
      {L"!Veltaro Sync 2.4.2Done", L"2.4.2"}, {L"!Veltaro Sync 10.0.1RW", L"10.0.1"},
      {L"!Veltaro Sync 2.4.2RO", L"2.4.2"},   {L"!Veltaro Sync Done", L""},
      {L"!Veltaro Sync x.yRW", L""},          {L"!veltaro sync 2.4.2RW", L""},
      {L"OneDrive1", L""},                    {L"!Veltaro Sync 2.4.2", L""},
  };
  for (const Case& c : cases) EXPECT_EQ(OtherVersionOf(c.name, ModuleVersionText()), c.version) << c.name;
  EXPECT_EQ(OtherVersionOf(current, ModuleVersionText()), L"");
  EXPECT_EQ(NameVersionOf(current), SSIO_VERSION_WIDE_TEXT);
}

}  // namespace
}  // namespace ssio::doctor
