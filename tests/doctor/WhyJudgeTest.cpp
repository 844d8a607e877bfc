// What the doctor makes of an item's facts: what shows, whether that is a
// state or a finding, and which finding, decided with no system call.
#include "doctor/Why.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/SyncTree.h"

namespace ssio::doctor {
namespace {

// Callers compare the returned reference by address, so OurHandlers() has to yield the same
// objects on each call. A label that matches none falls through to the first handler instead of
// failing, so labels must be spelled exactly, case included.
const OurHandler& Handler(const wchar_t* label) {
  for (const OurHandler& handler : OurHandlers())
    if (std::wstring(handler.label) == label) return handler;
  return OurHandlers().front();
}

// An existing item whose three handlers all decline, as the COM answer too.
ItemWhy Item(bool folder, FolderVerdict folderVerdict, DoneVerdict doneVerdict) {
  ItemWhy item;
  // The file lies directly in the folder that the Done facts below name as their root. Its path
  // and its root therefore differ, and a test can tell which of the two a finding is about.
  item.path = folder ? L"C:\\Sync\\Team" : L"C:\\Sync\\Team\\a.txt";
  item.exists = true;
  item.isFolder = folder;
  for (const OurHandler& handler : OurHandlers()) {
    HandlerWhy why;
    // This keeps a pointer to the table entry, not a copy; Of() and the checks on item.shown rely
    // on that identity.
    why.handler = &handler;
    why.comUsable = true;
    why.com = S_FALSE;
    // Each handler gets only the verdict of its own kind. A folder test still passes a Done
    // verdict, usually kFolder, and a file test a folder verdict, because both kinds of handler
    // are present on each item.
    if (handler.IsDone()) {
      why.linked.doneVerdict = doneVerdict;
      why.linked.verdictName = L"done";
      why.linked.done.root = L"C:\\Sync\\Team";
    } else {
      why.linked.folderVerdict = folderVerdict;
      why.linked.verdictName = L"folder";
    }
    item.handlers.push_back(why);
  }
  return item;
}

// Returns a reference into the item, so what a test sets through it is what Judge() reads. The
// item must already have handlers, as one from Item() does: the fallback takes the front of the
// list.
HandlerWhy& Of(ItemWhy& item, const wchar_t* label) {
  for (HandlerWhy& why : item.handlers)
    if (why.handler == &Handler(label)) return why;
  return item.handlers.front();
}

// Sets the answer of the linked code and that of the installed module separately. Passing true,
// true makes them agree on a claim; false, true is a module that claims what the linked code
// declines; true, false is a claim the module does not confirm.
void Claim(ItemWhy& item, const wchar_t* label, bool linked, bool com) {
  HandlerWhy& why = Of(item, label);
  why.linked.claimed = linked;
  // Without a linked claim, the declining verdict given to Item() stays in place. With one, both
  // verdict fields are set, so the same call works for a folder handler and for Done.
  if (linked) {
    why.linked.folderVerdict = FolderVerdict::kClaimed;
    why.linked.doneVerdict = DoneVerdict::kClaimed;
  }
  why.comClaimed = com;
  why.com = com ? S_OK : S_FALSE;
}

// Overlays are on here, so the global switch never explains a result. The name is the one a
// record's owner is compared with, and the one owner findings return in their other field.
Setting User(const wchar_t* name) {
  Setting setting;
  setting.userName = name;
  setting.overlaysOn = true;
  return setting;
}

// Keeps order and duplicates, so comparing the result with a one-element vector also proves that
// no second finding was added.
std::vector<FindingCode> Codes(const ItemWhy& item) {
  std::vector<FindingCode> codes;
  for (const Finding& finding : item.findings) codes.push_back(finding.code);
  return codes;
}

TEST(DoctorJudge, ItemsThatCorrectlyShowNothingAreStatesNotFindings) {
  struct Case {
    const char* what;
    bool folder;
    FolderVerdict folderVerdict;
    DoneVerdict doneVerdict;
  };
  const Case cases[] = {
      {"a plain folder", true, FolderVerdict::kNotSyncFolderRoot, DoneVerdict::kFolder},
      {"a file outside any sync folder", false, FolderVerdict::kNotSyncFolderRoot, DoneVerdict::kNoSyncFolderRoot},
      {"a placeholder", false, FolderVerdict::kNotSyncFolderRoot, DoneVerdict::kPlaceholder},
      {"a file where Done marks are off", false, FolderVerdict::kNotSyncFolderRoot, DoneVerdict::kModeOff},
      {"a short path", false, FolderVerdict::kNotSyncFolderRoot, DoneVerdict::kPathTooShort},
      {"a file with overlays off (said once for the run)", false, FolderVerdict::kNotSyncFolderRoot,
       DoneVerdict::kOverlaysOff},
  };
  for (const Case& c : cases) {
    ItemWhy item = Item(c.folder, c.folderVerdict, c.doneVerdict);
    Judge(item, User(L"alice"));
    EXPECT_TRUE(item.findings.empty()) << c.what;
    EXPECT_EQ(item.exitCode, 0) << c.what;
    EXPECT_EQ(item.shown, nullptr) << c.what;
    // Stops the test before the next line dereferences a null reason.
    ASSERT_NE(item.reason, nullptr) << c.what;
    // The reason has to come from the handler kind that fits the item: Done for a file, a folder
    // handler for a folder. The other kind declines too, but its verdict says nothing useful about
    // the item.
    EXPECT_EQ(item.reason->handler->IsDone(), !c.folder) << c.what;
  }
}

TEST(DoctorJudge, AClaimedItemShowsTheFirstClaimingHandlerInExplorersOrder) {
  // RO keeps this kTypeMismatch verdict while RW claims below. A declining neighbour must not turn
  // a shown item into a problem, hence the expected exit code of 0.
  ItemWhy item = Item(true, FolderVerdict::kTypeMismatch, DoneVerdict::kFolder);
  Claim(item, L"RW", true, true);
  Judge(item, User(L"alice"));
  EXPECT_EQ(item.shown, &Handler(L"RW"));
  EXPECT_EQ(item.exitCode, 0);
  EXPECT_EQ(StateName(item), L"shownRW");
}

// Each row describes one declined folder and expects exactly one finding. RO and RW both carry the
// row's verdict, so the single code also shows that the same complaint from two handlers is
// reported once.
TEST(DoctorJudge, ADeclinedSyncFolderNamesItsPreciseReason) {
  struct Case {
    const char* what;
    FolderVerdict verdict;
    std::wstring owner;
    bool idIsFolder;
    const wchar_t* typeText;  // null: stored as a number; "": missing
    int32_t type;
    FindingCode code;
    const wchar_t* says = nullptr;  // in the text or the next step
    bool syncWithoutId = false;
  };
  const Case cases[] = {
      {"an ID that is a folder", FolderVerdict::kNotSyncFolderRoot, L"", true, nullptr, 0, FindingCode::kIdIsFolder},
      {"no record", FolderVerdict::kNoRecord, L"", false, nullptr, 0, FindingCode::kRecordMissing},
      {"a record that does not parse", FolderVerdict::kRecordMalformed, L"", false, nullptr, 0,
       FindingCode::kRecordDamaged},
      {"a record over the bound", FolderVerdict::kRecordTooLarge, L"", false, nullptr, 0, FindingCode::kRecordTooLarge},
      {"the type stored as text", FolderVerdict::kTypeMismatch, L"alice", false, L"2", 0, FindingCode::kTypeNotNumber},
      {"a type of no kind", FolderVerdict::kTypeMismatch, L"alice", false, nullptr, 7, FindingCode::kTypeUnknown},
      {"a missing type", FolderVerdict::kTypeMismatch, L"alice", false, L"", 0, FindingCode::kTypeMissing,
       L"its type is missing"},
      {".sync without ID", FolderVerdict::kNotSyncFolderRoot, L"", false, nullptr, 0, FindingCode::kIdMissing,
       L"a .sync folder but no ID file", true},
      // The user is "alice": a folder that is hers under another spelling is
      // re-added under this account, not shared by its "owner".
      {"an owner differing in case", FolderVerdict::kOwnerMismatch, L"ALICE", false, nullptr, 2,
       FindingCode::kOwnerCase, L"signed in as \"alice\", remove the folder and add it again"},
      {"an owner with a trailing space", FolderVerdict::kOwnerMismatch, L"alice ", false, nullptr, 2,
       FindingCode::kOwnerForm, L"with a trailing space"},
      {"an owner with a domain prefix", FolderVerdict::kOwnerMismatch, L"CORP\\alice", false, nullptr, 2,
       FindingCode::kOwnerForm, L"with the domain prefix \"CORP\\\""},
      {"an empty owner", FolderVerdict::kOwnerMismatch, L"", false, nullptr, 2, FindingCode::kOwnerMissing,
       L"names no owner"},
      {"another user's", FolderVerdict::kOwnerMismatch, L"bob", false, nullptr, 2, FindingCode::kOtherOwner,
       L"ask the folder's owner (\"bob\")"},
  };
  for (const Case& c : cases) {
    ItemWhy item = Item(true, c.verdict, DoneVerdict::kFolder);
    // kNotSyncFolderRoot alone is ambiguous. With neither flag set it is a plain folder and gives
    // no finding, as in the first test; idIsFolder turns it into kIdIsFolder, and syncWithoutId
    // into kIdMissing.
    item.idIsFolder = c.idIsFolder;
    item.syncWithoutId = c.syncWithoutId;
    // A null typeText gives kNumber and leaves the value to c.type, as in the row with type 7.
    // L"2" gives kText. L"" gives kMissing, because its first character is already the terminator.
    item.typeForm = c.typeText == nullptr ? TypeForm::kNumber : *c.typeText ? TypeForm::kText : TypeForm::kMissing;
    if (c.typeText) item.typeText = c.typeText;
    // The owner and type go into each handler's record, so the outcome does not depend on which of
    // the declining handlers Judge() takes its facts from.
    for (HandlerWhy& why : item.handlers) {
      why.linked.folder.record.owner = c.owner;
      why.linked.folder.record.type = c.type;
    }
    Judge(item, User(L"alice"));
    // An assertion, not an expectation, because front() below needs a finding to exist.
    ASSERT_EQ(Codes(item), std::vector<FindingCode>{c.code}) << c.what;
    EXPECT_EQ(item.exitCode, 1) << c.what;
    const Finding& finding = item.findings.front();
    EXPECT_EQ(finding.subject, item.path) << c.what;
    if (c.code == FindingCode::kTypeNotNumber) {
      EXPECT_EQ(finding.value, L"2");
    }
    if (c.code == FindingCode::kTypeUnknown) {
      EXPECT_EQ(finding.number, 7);
    }
    // The owner has to come back exactly as stored, so L"ALICE" is not folded to lower case; the
    // text can then set both spellings side by side.
    if (c.code == FindingCode::kOwnerCase || c.code == FindingCode::kOtherOwner) {
      EXPECT_EQ(finding.value, c.owner);
      EXPECT_EQ(finding.other, L"alice");
    }
    if (c.says != nullptr) {
      // Joins both texts so that a row need not say which one holds its phrase. The separator
      // keeps a match from running across the end of one into the start of the other.
      std::wstring words = FindingText(finding) + L" / " + NextStep(finding);
      EXPECT_NE(words.find(c.says), std::wstring::npos) << c.what << ": " << test::Utf8(words);
      // An owner that is this user's own name is never someone to ask.
      if (c.code != FindingCode::kOtherOwner) {
        EXPECT_EQ(words.find(L"ask the folder's owner"), std::wstring::npos) << c.what;
      }
    }
  }
}

// The file itself has nothing to repair here, so the subject must be the sync folder root that
// Item() stored in the Done facts, not the path of a.txt.
TEST(DoctorJudge, AFileInADamagedOrForeignSyncFolderIsAFindingAboutItsRoot) {
  const std::pair<DoneVerdict, FindingCode> cases[] = {
      {DoneVerdict::kNoRecord, FindingCode::kRecordMissing},
      {DoneVerdict::kRecordMalformed, FindingCode::kRecordDamaged},
      {DoneVerdict::kOwnerMismatch, FindingCode::kOtherOwner},
  };
  for (const auto& c : cases) {
    ItemWhy item = Item(false, FolderVerdict::kNotSyncFolderRoot, c.first);
    // Only the kOwnerMismatch row depends on this owner: bob against the user alice makes it
    // kOtherOwner, where a different spelling of alice would lead to another code.
    Of(item, L"Done").linked.done.record.owner = L"bob";
    Judge(item, User(L"alice"));
    ASSERT_EQ(Codes(item), std::vector<FindingCode>{c.second});
    EXPECT_EQ(item.findings.front().subject, L"C:\\Sync\\Team");
  }
}

TEST(DoctorJudge, AClaimThatCannotShowCarriesWhatBlocksIt) {
  ItemWhy item = Item(false, FolderVerdict::kNotSyncFolderRoot, DoneVerdict::kClaimed);
  Claim(item, L"Done", true, true);
  // Stands for what was found out about the handler before the item is judged. Judge() has to
  // carry it over to the item with its names intact.
  Finding past(FindingCode::kForeignTakeSlots);
  past.handler = L"Done";
  past.number = 16;
  past.names = {L"  Crowd1", L"!Acme1"};
  Of(item, L"Done").blockedBy = {past};
  Judge(item, User(L"alice"));
  EXPECT_EQ(item.shown, nullptr);
  ASSERT_EQ(Codes(item), std::vector<FindingCode>{FindingCode::kForeignTakeSlots});
  // The finding was built above without touching this flag. It is expected to be set because the
  // handler does claim the item and only the blocker keeps the overlay from showing.
  EXPECT_TRUE(item.findings.front().claims);
  EXPECT_EQ(item.findings.front().names, past.names);
  EXPECT_EQ(item.exitCode, 1);
  // The item's state is the real blocker, not the claim.
  EXPECT_EQ(StateName(item), L"foreignTakeSlots");
  EXPECT_NE(StateText(item).find(L"cannot show it"), std::wstring::npos) << test::Utf8(StateText(item));
}

// Ours past the cut-off: one finding for the three, with the entries ahead
// grouped by product and how many must go; each claim that cannot show
// carries the same one, and the item holds it once.
TEST(DoctorJudge, TheSlotCutOffIsOneGroupedFinding) {
  // The numbers belong together: with 6 entries ahead removed, positions 15, 16 and 17 become 9,
  // 10 and 11. The four names are the same ones that the groups below divide into one, two and
  // one.
  Finding cutOff(FindingCode::kForeignTakeSlots);
  cutOff.handler = L"Done, RO, RW";
  cutOff.value = L"15, 16, 17";
  cutOff.number = 6;
  cutOff.names = {L" A1", L" A2", L"!Veltaro Sync 2.4.2Done", L"!Zed"};
  cutOff.groups = {{L"older Veltaro Sync versions", L"", {L"!Veltaro Sync 2.4.2Done"}},
                   {L"Acme Corp, Acme Drive", L"C:\\acme.dll", {L" A1", L" A2"}},
                   {L"zed.dll", L"C:\\zed.dll", {L"!Zed"}}};
  ItemWhy item = Item(true, FolderVerdict::kClaimed, DoneVerdict::kFolder);
  Claim(item, L"RW", true, true);
  Claim(item, L"RO", true, true);
  // All three handlers get the same blocker, but only RW and RO claim. Two claims with equal
  // findings must still leave one finding on the item.
  for (HandlerWhy& why : item.handlers) why.blockedBy = {cutOff};
  Judge(item, User(L"alice"));
  EXPECT_EQ(item.shown, nullptr);
  ASSERT_EQ(Codes(item), std::vector<FindingCode>{FindingCode::kForeignTakeSlots});
  const std::wstring text = FindingText(item.findings.front());
  // The counts are those of the names in each group, so two names read "2 entries" and a single
  // one reads "1 entry".
  for (const wchar_t* part : {L"our overlays Done, RO, RW are numbers 15, 16, 17", L"Acme Corp, Acme Drive: 2 entries",
                              L"older Veltaro Sync versions: 1 entry", L"remove 6 ahead for ours to fit"})
    EXPECT_NE(text.find(part), std::wstring::npos) << test::Utf8(text);
  EXPECT_NE(NextStep(item.findings.front()).find(L"remove 6"), std::wstring::npos);
}

TEST(DoctorJudge, AnInstalledModuleThatAnswersOtherwiseIsAFinding) {
  ItemWhy item = Item(false, FolderVerdict::kNotSyncFolderRoot, DoneVerdict::kNoSyncFolderRoot);
  // The linked code declines and the module claims. What is shown follows the module, while the
  // disagreement itself becomes the finding.
  Claim(item, L"RW", false, true);
  Judge(item, User(L"alice"));
  EXPECT_EQ(item.shown, &Handler(L"RW"));  // Explorer draws what the module says
  ASSERT_EQ(Codes(item), std::vector<FindingCode>{FindingCode::kModuleDiffers});
  EXPECT_TRUE(item.findings.front().claims);
}

TEST(DoctorJudge, AHandlerThatCannotBeStartedDrawsNothing) {
  ItemWhy item = Item(false, FolderVerdict::kNotSyncFolderRoot, DoneVerdict::kClaimed);
  // The linked code claims, and the COM side holds S_FALSE only because nothing could be asked.
  // With comUsable cleared, that difference must not be reported as kModuleDiffers; the exact list
  // of codes below checks this.
  Claim(item, L"Done", true, false);
  Of(item, L"Done").comUsable = false;
  Finding missing(FindingCode::kServerMissing);
  missing.handler = L"Done";
  Of(item, L"Done").blockedBy = {missing};
  Judge(item, User(L"alice"));
  EXPECT_EQ(item.shown, nullptr);
  EXPECT_EQ(Codes(item), std::vector<FindingCode>{FindingCode::kServerMissing});
}

// Explorer shows one overlay per item: the claiming handler with the lowest
// priority value, and among equals the first in its order.
TEST(DoctorJudge, AnotherProductsClaimAheadOfOursTakesTheOverlay) {
  struct Case {
    const char* what;
    // Priority comes first in these rows, but the entry added to item.others takes its position
    // before its priority. Keep the two orders apart when adding a row.
    int otherPriority, otherPosition, ourPriority, ourPosition;
    bool otherWins;
  };
  // Smaller numbers rank higher. In the third row the other product has 0 against our 3 and wins
  // from position 9 behind our 5; in the fourth its 7 loses to our 0 although it stands first.
  // Position decides only between equal priorities.
  const Case cases[] = {
      {"the same priority, before ours", 0, 1, 0, 5, true},
      {"the same priority, after ours", 0, 9, 0, 5, false},
      {"a higher priority after ours", 0, 9, 3, 5, true},
      {"a lower priority before ours", 7, 1, 0, 5, false},
  };
  for (const Case& c : cases) {
    ItemWhy item = Item(false, FolderVerdict::kNotSyncFolderRoot, DoneVerdict::kClaimed);
    Claim(item, L"Done", true, true);
    Of(item, L"Done").priority = c.ourPriority;
    Of(item, L"Done").position = c.ourPosition;
    item.others.push_back({L"!Other", c.otherPosition, c.otherPriority});
    Judge(item, User(L"alice"));
    // Together with the next check, this requires exactly one of shownOther and shown to be set,
    // whoever wins.
    EXPECT_EQ(item.shownOther != nullptr, c.otherWins) << c.what;
    EXPECT_EQ(item.shown == nullptr, c.otherWins) << c.what;
    EXPECT_EQ(Codes(item), c.otherWins ? std::vector<FindingCode>{FindingCode::kOtherWins} : std::vector<FindingCode>{})
        << c.what;
  }
  // Where none of ours claims, another product's overlay is a state.
  ItemWhy plain = Item(false, FolderVerdict::kNotSyncFolderRoot, DoneVerdict::kNoSyncFolderRoot);
  // The same kind of rival entry as above, but with no claim of ours to displace, so there is
  // nothing to report as kOtherWins.
  plain.others.push_back({L"!Other", 1, 0});
  Judge(plain, User(L"alice"));
  EXPECT_TRUE(plain.findings.empty());
  EXPECT_EQ(StateName(plain), L"shownOther");
}

TEST(DoctorJudge, BadInputIsExitTwo) {
  // No handlers are filled in and the finding is present before judging. Judge() must cope with
  // the empty list, keep that finding and add none of its own. Exit code 2 sets bad input apart
  // from 1, an item with something to fix.
  ItemWhy item;
  item.path = L"C:\\no\\such";
  Finding missing(FindingCode::kNoSuchItem);
  missing.subject = item.path;
  item.findings.push_back(missing);
  Judge(item, User(L"alice"));
  EXPECT_EQ(item.exitCode, 2);
  EXPECT_EQ(Codes(item), std::vector<FindingCode>{FindingCode::kNoSuchItem});
}

// A share that did not answer the doctor within the limit: Explorer's
// module declines its items too, whatever the decisions would say; the
// share is named, and something needs doing.
TEST(DoctorJudge, AnItemOfAShareThatDoesNotAnswerNamesTheShare) {
  ItemWhy item = Item(true, FolderVerdict::kClaimed, DoneVerdict::kFolder);
  Claim(item, L"RW", true, true);
  // A non-empty deadShare outranks the claim set just above: although both answers say yes,
  // nothing is shown and the share is the only finding.
  item.deadShare = L"\\\\srv\\team";
  Judge(item, User(L"alice"));
  EXPECT_EQ(item.shown, nullptr);
  EXPECT_EQ(item.exitCode, 1);
  EXPECT_EQ(StateName(item), L"shareNotAnswering");
  ASSERT_EQ(Codes(item), std::vector<FindingCode>{FindingCode::kShareNotAnswering});
  const Finding& share = item.findings.front();
  EXPECT_EQ(share.subject, L"\\\\srv\\team");
  EXPECT_NE(FindingText(share).find(L"\\\\srv\\team did not answer within 2 seconds"), std::wstring::npos)
      << FindingText(share);
  EXPECT_NE(NextStep(share).find(L"\\\\srv\\team"), std::wstring::npos) << NextStep(share);

  // The same item on a share that answers is judged on its facts.
  item.deadShare.clear();
  // Judges the same object a second time, so Judge() has to replace the exit code of 1 and the
  // null shown that the first pass left behind.
  Judge(item, User(L"alice"));
  EXPECT_EQ(item.exitCode, 0);
  EXPECT_NE(item.shown, nullptr);
}

// Every code says what is wrong and what to do, in words for a person who is
// not a developer: no result codes, no API or field names.
TEST(DoctorFindings, EveryCodeHasPlainWordsAndANextStep) {
  const wchar_t* const developerWords[] = {L"S_FALSE", L"S_OK", L"noStream", L"typeMismatch", L"HRESULT",
                                           L"CoCreateInstance", L"IsMemberOf", L"0x8", L"InprocServer32"};
  // The loop reaches every code only while the values run from 0 without gaps and kEmptyPath stays
  // the last. A code added after it would go unchecked, and a gap would fail as "unknown".
  for (int code = 0; code <= int(FindingCode::kEmptyPath); ++code) {
    Finding finding{FindingCode(code)};
    // Fills the fields a text may insert, whichever code is being tried, so that each sentence is
    // checked with its values in place.
    finding.handler = L"Done";
    finding.subject = L"C:\\Sync";
    finding.value = L"bob";
    finding.other = L"alice";
    finding.names = {L"!Acme"};
    finding.number = 12;
    std::wstring name = CodeName(finding.code);
    EXPECT_NE(name, L"unknown") << code;
    std::wstring text = FindingText(finding), next = NextStep(finding);
    // A lone question mark counts as having no text, just as CodeName() must not answer "unknown"
    // above.
    EXPECT_FALSE(text.empty() || text == L"?") << name;
    EXPECT_FALSE(next.empty()) << name;
    for (const wchar_t* word : developerWords) {
      // The search is for case-sensitive substrings, so "0x8" catches a failure code written in
      // hexadecimal whatever digits follow it.
      EXPECT_EQ(text.find(word), std::wstring::npos) << name << ": " << text;
      EXPECT_EQ(next.find(word), std::wstring::npos) << name << ": " << next;
    }
  }
  Finding off(FindingCode::kOverlaysOff);
  // These next steps contain a command to type, so the fragment is checked literally: rewording it
  // would change what the user runs.
  EXPECT_NE(NextStep(off).find(L"EnableOverlay /t REG_DWORD /d 1"), std::wstring::npos) << NextStep(off);
  Finding older(FindingCode::kOlderOursTakeSlots);
  EXPECT_NE(NextStep(older).find(L"slots --fix-ours"), std::wstring::npos);
}

}  // namespace
}  // namespace ssio::doctor
