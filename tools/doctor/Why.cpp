/*
 * Explains why an item shows one of our overlays or none, and sums the answers up for a whole
 * tree. The WhyCommand constructor gathers once what holds for the run: the setting, our
 * registered handlers, the slots, other products' handlers and the loaded modules. Explain then
 * asks the linked decisions, the registered handlers, the other products' and the shell about one
 * path, and hands the collected ItemWhy to Judge, which settles what is shown, the reason, the
 * findings and the exit code. Item output and TreeSummary read those results, so they need a
 * judged item. CollectTree supplies the paths, parents before children.
 */
#include "doctor/Why.h"

#include <algorithm>
#include <cwchar>
#include <memory>

#include "bencode/BencEntity.h"
#include "doctor/Console.h"
#include "doctor/LogReport.h"
#include "log/LogSwitch.h"
#include "log/SettingsRoot.h"
#include "overlay/PlaceholderName.h"
#include "overlay/RecordStream.h"
#include "overlay/VerdictText.h"
#include "overlay/SyncFolderLayout.h"
#include "overlay/SyncFolderProbe.h"
#include "doctor/ShareWatch.h"
#include "win/UniqueHandle.h"

namespace ssio::doctor {
namespace {

#ifdef _WIN64
const wchar_t kDoctorBitness[] = L"x64";
#else
const wchar_t kDoctorBitness[] = L"x86";
#endif

std::wstring SettingsKeyText() { return L"HKCU\\" + std::wstring(kSettingsKey); }

// The key's error is tested before the value's, because a value can only be looked for in a key
// that opened. A REG_DWORD is shown as a number and other types as quoted text, so a 0 stored as a
// string stands out as "0" in quotes.
std::wstring EnableOverlayText(const Setting& setting) {
  const StoredValue& value = setting.enableOverlay;
  if (value.keyError != ERROR_SUCCESS)
    return L"EnableOverlay: the key " + SettingsKeyText() + L" cannot be opened (" +
           (value.keyError == ERROR_FILE_NOT_FOUND ? L"it does not exist" : ErrorText(DWORD(value.keyError))) + L")";
  if (value.valueError != ERROR_SUCCESS) return L"EnableOverlay: not set under " + SettingsKeyText();
  std::wstring shown = value.type == REG_DWORD ? std::to_wstring(value.FirstFourBytes()) : L"\"" + value.Text() + L"\"";
  return L"EnableOverlay: " + shown + L" (" + RegTypeName(value.type) + L") under " + SettingsKeyText();
}

// How the switch reads, for the finding.
std::wstring SwitchValueText(const StoredValue& value) {
  if (value.keyError == ERROR_FILE_NOT_FOUND) return L"missing: the key " + SettingsKeyText() + L" does not exist";
  if (value.keyError != ERROR_SUCCESS) return L"unreadable: " + ErrorText(DWORD(value.keyError));
  if (value.valueError != ERROR_SUCCESS) return L"missing";
  if (value.type == REG_DWORD) return std::to_wstring(value.FirstFourBytes());
  // This text does not look at the bytes. It relies on its caller, the constructor, which asks
  // only when IsOverlayEnabled has answered no; a call with overlays on would give a wrong
  // description here.
  return RegTypeName(value.type) + L" data whose first four bytes are 0";
}

// An answer has a part for the Done decision and one for the folder decision, and only the part of
// the handler's own kind describes it. StatusOf and RecordOf make that choice, so that readers of
// a record need not repeat it.
RecordStatus StatusOf(const HandlerWhy& why) {
  return why.handler->IsDone() ? why.linked.done.recordStatus : why.linked.folder.recordStatus;
}

const SyncFolderRecord& RecordOf(const HandlerWhy& why) {
  return why.handler->IsDone() ? why.linked.done.record : why.linked.folder.record;
}

// A record as read: no fields where it did not parse (the module then reads
// every field as its default), "missing" where a field is absent.
std::wstring RecordText(const ItemWhy& item, const HandlerWhy& why) {
  const RecordStatus status = StatusOf(why);
  if (status != RecordStatus::kRead) return std::wstring(TextOf(kRecordStatusText, status).description) + L", no field read";
  const SyncFolderRecord& record = RecordOf(why);
  std::wstring type = L"type " + std::to_wstring(record.type);
  // typeForm was read from the record at the item's own path, while a Done handler's record is
  // that of the root it found. The stored form therefore replaces the number only for folder
  // handlers.
  if (!why.handler->IsDone() && item.typeForm == TypeForm::kMissing) type = L"type missing";
  if (!why.handler->IsDone() && item.typeForm == TypeForm::kText) type = L"type stored as the text \"" + Visible(item.typeText) + L"\"";
  return type + L", Done marks " + (record.mode ? L"on" : L"off") + L", " +
         (record.owner.empty() ? std::wstring(L"no owner") : L"owner \"" + Visible(record.owner) + L"\"");
}

// The handler whose verdict explains the item: for a folder the folder
// handlers' (the one that says more than "the other type"), for a file the
// Done handler's.
const HandlerWhy* MainReason(const ItemWhy& item) {
  // Handlers of the wrong kind are skipped: the Done handler for a folder, the folder handlers for
  // a file. A choice is replaced only while it is a type mismatch. With kTypeMismatch then
  // kOwnerMismatch the second wins; in the reverse order the first stays; with two mismatches the
  // later one is taken, and then the mismatch holds for each folder handler.
  const HandlerWhy* best = nullptr;
  for (const HandlerWhy& why : item.handlers) {
    if (why.handler->IsDone() == item.isFolder) continue;
    if (best == nullptr || best->linked.folderVerdict == FolderVerdict::kTypeMismatch) best = &why;
  }
  // Without a handler of the fitting kind the first one stands in. The result is null only when
  // the item has no handlers, as after an early return from Explain, so callers must test it.
  return best != nullptr ? best : (item.handlers.empty() ? nullptr : &item.handlers.front());
}

// How a record's owner differs from this user's name: not at all but in
// letter case, by blanks around it or a DOMAIN\ prefix, by being empty, or
// as another user's.
FindingCode OwnerCode(const std::wstring& owner, const std::wstring& user) {
  // The comparison is ordinal and takes explicit lengths, so neither the locale's sorting rules
  // nor a null character inside a stored owner changes the answer.
  auto same = [](const std::wstring& a, const std::wstring& b, bool ignoreCase) {
    return CompareStringOrdinal(a.c_str(), int(a.size()), b.c_str(), int(b.size()), ignoreCase) == CSTR_EQUAL;
  };
  // The order of the tests matters: each later code is for a larger difference. An owner exactly
  // equal to the user would also come out as kOwnerCase, so this may be asked only after a verdict
  // of owner mismatch.
  if (owner.empty()) return FindingCode::kOwnerMissing;
  if (same(owner, user, TRUE)) return FindingCode::kOwnerCase;
  size_t first = owner.find_first_not_of(L" \t"), last = owner.find_last_not_of(L" \t");
  std::wstring trimmed = first == std::wstring::npos ? std::wstring() : owner.substr(first, last - first + 1);
  size_t slash = trimmed.find_last_of(L'\\');
  std::wstring bare = slash == std::wstring::npos ? trimmed : trimmed.substr(slash + 1);
  if (same(bare, user, TRUE)) return FindingCode::kOwnerForm;
  return FindingCode::kOtherOwner;
}

// The finding a declined verdict stands for, if it is one: something wrong
// with the folder, or a folder of ours that will not show.
bool VerdictFinding(const ItemWhy& item, const HandlerWhy& why, const Setting& setting, Finding& finding) {
  // kOutOfMemory is the starting code, which is why the kOutOfMemory cases below return true
  // without setting one. When the method returns false the finding is already overwritten but
  // stands for nothing, and the caller must drop it.
  finding = Finding{FindingCode::kOutOfMemory};
  finding.handler = why.handler->label;
  const SyncFolderRecord& record = RecordOf(why);
  // A Done verdict is about the record of the sync folder it found, so the finding names that root
  // rather than the file that was asked about.
  std::wstring root = why.handler->IsDone() ? why.linked.done.root : item.path;
  finding.subject = root;
  // Returns true so that both switches can return its result directly; it narrows the one owner
  // verdict to a code and keeps both names for the text.
  auto owner = [&] {
    finding.value = record.owner;
    finding.other = setting.userName;
    finding.code = OwnerCode(record.owner, setting.userName);
    return true;
  };
  if (!why.handler->IsDone()) {
    switch (why.linked.folderVerdict) {
      case FolderVerdict::kNotSyncFolderRoot:
        // Most folders are no sync folder, and that alone is no finding. It becomes one only when
        // part of the layout is there: an ID that is a folder, or the folder around it without an
        // ID. GatherLinked never sets both flags for one item.
        if (item.idIsFolder) finding.code = FindingCode::kIdIsFolder;
        else if (item.syncWithoutId) finding.code = FindingCode::kIdMissing;
        else return false;
        return true;
      case FolderVerdict::kNoRecord: finding.code = FindingCode::kRecordMissing; return true;
      case FolderVerdict::kRecordTooLarge: finding.code = FindingCode::kRecordTooLarge; return true;
      case FolderVerdict::kRecordMalformed: finding.code = FindingCode::kRecordDamaged; return true;
      // MainReason keeps a mismatch only when no folder handler had anything better to say, so one
      // handler declining the other's type does not arrive here.
      case FolderVerdict::kTypeMismatch:
        // Neither folder handler's type: the record names no kind we know.
        if (item.typeForm == TypeForm::kText) {
          finding.code = FindingCode::kTypeNotNumber;
          finding.value = item.typeText;
        } else if (item.typeForm == TypeForm::kMissing) {
          finding.code = FindingCode::kTypeMissing;
        } else {
          finding.code = FindingCode::kTypeUnknown;
          finding.number = record.type;
        }
        return true;
      case FolderVerdict::kOwnerMismatch: return owner();
      case FolderVerdict::kOutOfMemory: return true;
      default: return false;
    }
  }
  switch (why.linked.doneVerdict) {
    case DoneVerdict::kNoRecord: finding.code = FindingCode::kRecordMissing; return true;
    case DoneVerdict::kRecordTooLarge: finding.code = FindingCode::kRecordTooLarge; return true;
    case DoneVerdict::kRecordMalformed: finding.code = FindingCode::kRecordDamaged; return true;
    case DoneVerdict::kOwnerMismatch: return owner();
    case DoneVerdict::kOutOfMemory: return true;
    // A decline that ends here, such as kModeOff, is a normal state: it adds no finding, leaves
    // the exit code at 0, and StateText alone explains it.
    default: return false;
  }
}

}  // namespace

// May be run again on the same item: it first clears its own results and keeps only the input
// errors that Explain put in. The exit code is 2 for bad input or a missing item, 1 when there are
// findings or the share is silent, else 0. Afterwards reason points into item.handlers and
// shownOther into item.others, so neither list may grow or be replaced while they are in use.
void Judge(ItemWhy& item, const Setting& setting) {
  item.shown = nullptr;
  item.reason = nullptr;
  item.shownOther = nullptr;
  item.findings.erase(std::remove_if(item.findings.begin(), item.findings.end(),
                                     [](const Finding& f) { return !IsInputError(f.code); }),
                      item.findings.end());
  // Explorer's module declines every item of a share that stopped
  // answering, after its own bounded wait; the doctor asked it nothing more.
  if (!item.deadShare.empty()) {
    // The share is judged before existence, because an unanswered item never had its exists flag
    // set from real attributes and would otherwise pass for a missing one.
    Finding share{FindingCode::kShareNotAnswering};
    share.subject = item.deadShare;
    share.number = kAnswerLimitMs;
    item.findings.push_back(share);
    item.exitCode = 1;
    return;
  }
  if (!item.findings.empty() || !item.exists) {
    item.exitCode = 2;
    return;
  }
  for (const HandlerWhy& why : item.handlers) {
    // A handler that could not be started gave no answer, so it is not compared; its decline would
    // otherwise look like a difference from a linked claim.
    if (why.comUsable && why.comClaimed != why.linked.claimed) {
      Finding differs{FindingCode::kModuleDiffers};
      differs.handler = why.handler->label;
      differs.claims = why.comClaimed;
      item.findings.push_back(differs);  // subject and versions are filled by the caller
    }
    // Explorer draws the first claiming handler that it can show.
    bool claims = why.comUsable ? why.comClaimed : why.linked.claimed;
    // Once one of ours is shown, later handlers add no blockers, but the loop runs on so that
    // their differences are still recorded. Blockers of a claiming handler that came earlier stay
    // in the findings even though a later one is shown.
    if (!claims || item.shown != nullptr) continue;
    if (why.comUsable && why.blockedBy.empty()) {
      // shown and reason are set together; the comparison with other products below reads reason's
      // priority and position on the strength of shown alone.
      item.shown = why.handler;
      item.reason = &why;
      continue;
    }
    // Ours past the cut-off share one finding: the item holds it once.
    for (Finding blocked : why.blockedBy) {
      // This marks a copy, so why.blockedBy stays as the run found it. The claims flag says that a
      // real claim is being held back, which is what Blocker searches for.
      blocked.claims = true;
      bool known = std::any_of(item.findings.begin(), item.findings.end(), [&](const Finding& f) {
        return f.code == blocked.code && f.handler == blocked.handler && f.subject == blocked.subject;
      });
      if (!known) item.findings.push_back(blocked);
    }
  }
  // Explorer draws one overlay an item: of the claiming handlers the lowest
  // priority value, and among equals the first in its order.
  auto ahead = [](const OtherClaim& other, int priority, int position) {
    // Tells whether the other handler comes before the given priority and position. With priority
    // 10 on both sides, position 5 does not come before position 3; with priority 0 against 10 it
    // would, whatever the positions.
    return other.priority < priority || (other.priority == priority && other.position < position);
  };
  const OtherClaim* first = nullptr;
  for (const OtherClaim& other : item.others)
    if (first == nullptr || ahead(other, first->priority, first->position)) first = &other;
  // reason is read only if shown is set, thanks to the short circuit. With none of ours to show,
  // the strongest other claim is drawn without a contest.
  if (first != nullptr && (item.shown == nullptr || ahead(*first, item.reason->priority, item.reason->position))) {
    // Losing to another product is a finding only when ours would have been drawn. Clearing shown
    // afterwards keeps shown and shownOther from both being set, which StateName and StateText
    // rely on, as they test the two in different orders.
    if (item.shown != nullptr) {
      Finding wins(FindingCode::kOtherWins);
      wins.handler = item.shown->label;
      wins.names = {first->keyName};
      wins.number = first->priority;
      wins.claims = true;
      item.findings.push_back(wins);
      item.shown = nullptr;
    }
    item.shownOther = first;
  }
  if (item.shown == nullptr) {
    item.reason = MainReason(item);
    // A claim from either the installed module or the linked decision counts. Then the declined
    // verdict is not what hides the overlay, and the blockers, the difference or the winning
    // handler already tell the story; so VerdictFinding is left for items that none of ours
    // claims.
    bool anyClaims = std::any_of(item.handlers.begin(), item.handlers.end(),
                                 [](const HandlerWhy& why) { return why.comClaimed || why.linked.claimed; });
    Finding finding{FindingCode::kOutOfMemory};
    if (!anyClaims && item.reason != nullptr && VerdictFinding(item, *item.reason, setting, finding))
      item.findings.push_back(finding);
  }
  if (!item.othersHung.empty()) {
    Finding hangs{FindingCode::kHandlerHangs};
    hangs.names = {item.othersHung};
    hangs.number = kAnswerLimitMs;
    item.findings.push_back(hangs);
  }
  // The handlers are compared by address, so shell.ours has to point at the same OurHandler object
  // as shown. Null on both sides is agreement too, and covers an item that carries another
  // product's overlay.
  if (item.shell.asked && item.shell.ours != item.shown) {
    Finding shell{FindingCode::kShellDiffers};
    shell.number = item.shell.overlayIndex;
    item.findings.push_back(shell);
  }
  item.exitCode = item.findings.empty() ? 0 : 1;
}

namespace {

// What keeps a claim of ours from showing: the item's real blocker.
const Finding* Blocker(const ItemWhy& item) {
  // Gives the first finding that holds a claim back. kModuleDiffers is passed over because its
  // claims flag only repeats the installed module's answer. Null means that ours is shown or that
  // no claim is held back, so callers go on to the declined verdict.
  if (item.shown != nullptr) return nullptr;
  for (const Finding& finding : item.findings)
    if (finding.claims && finding.code != FindingCode::kModuleDiffers) return &finding;
  return nullptr;
}

}  // namespace

// Gives one word per item, used as the JSON state and as the key under which TreeSummary counts.
// The tests run from the outermost obstacle inwards, and the first that fits decides: a blocked
// claim gives the blocker's code name, and only an item without one gives the verdict of its main
// handler.
std::wstring StateName(const ItemWhy& item) {
  if (!item.deadShare.empty()) return L"shareNotAnswering";
  if (!item.exists) return L"noSuchItem";
  if (item.shownOther != nullptr) return L"shownOther";
  if (item.shown != nullptr) return std::wstring(L"shown") + item.shown->label;
  if (const Finding* blocker = Blocker(item)) return CodeName(blocker->code);
  if (item.reason == nullptr) return L"none";
  return item.reason->linked.verdictName;
}

std::wstring StateText(const ItemWhy& item) {
  if (!item.deadShare.empty()) return L"no overlay: its network share " + item.deadShare + L" does not answer";
  if (item.shown != nullptr) return std::wstring(L"shows ") + item.shown->label;
  if (item.shownOther != nullptr) return L"shows another product's overlay, \"" + item.shownOther->keyName + L"\"";
  if (const Finding* blocker = Blocker(item))
    return L"no overlay: ours claims it, but Explorer cannot show it: " + FindingText(*blocker);
  if (item.reason == nullptr) return L"no overlay";
  // For this one decline the text names the sync folder and the switch to change, since the user
  // can act on it; other declines use the decision's own reason.
  if (item.reason->handler->IsDone() && item.reason->linked.doneVerdict == DoneVerdict::kModeOff)
    return L"no overlay: its sync folder " + Visible(item.reason->linked.done.root) +
           L" has Done marks off; to see them, switch on Done marks for that folder in the Veltaro Sync client";
  return L"no overlay: " + std::wstring(item.reason->linked.reason);
}

namespace {

// What the linked decisions answer for an item, with the facts they do not
// keep, asked only where they explain a declined folder: an ID that is a
// folder, a type stored as text. Owns what it touches: it may run on a
// worker that outlives the question.
struct LinkedFacts {
  std::vector<LinkedAnswer> answers;  // in OurHandlers() order
  // This flag and syncWithoutId are looked up only for a folder that a folder handler did not take
  // for a sync folder root; otherwise both stay false.
  bool idIsFolder = false;
  bool syncWithoutId = false;
  TypeForm typeForm = TypeForm::kNumber;
  std::wstring typeText;
};

LinkedFacts GatherLinked(const std::wstring& path, bool isFolder) {
  LinkedFacts facts;
  // notRoot asks whether some folder handler said so and starts false; typeMismatch asks whether
  // they all did and starts true. The verdicts kNotSyncFolderRoot and kTypeMismatch together give
  // notRoot true and typeMismatch false, so only the ID is looked into.
  bool notRoot = false, typeMismatch = true;
  for (const OurHandler& handler : OurHandlers()) {
    // One answer is added per handler, for a file too, because Explain pairs answers[i] with
    // OurHandlers()[i]. Skipping a handler would shift every answer after it.
    facts.answers.push_back(isFolder || handler.IsDone() ? DecideLinked(handler, path) : FolderAnswerForAFile());
    if (handler.IsDone()) continue;
    notRoot |= facts.answers.back().folderVerdict == FolderVerdict::kNotSyncFolderRoot;
    typeMismatch &= facts.answers.back().folderVerdict == FolderVerdict::kTypeMismatch;
  }
  if (!isFolder) return facts;
  if (notRoot) {
    DWORD id = GetFileAttributesW((path + kIdSuffix).c_str());
    // INVALID_FILE_ATTRIBUTES is 0xFFFFFFFF, with the directory bit set like all others, so the
    // bit test alone would take a missing ID for a folder.
    facts.idIsFolder = id != INVALID_FILE_ATTRIBUTES && (id & FILE_ATTRIBUTE_DIRECTORY);
    // .sync is ID's folder: the part of the layout before its last name.
    const std::wstring sync = path + std::wstring(kIdSuffix).substr(0, std::wstring(kIdSuffix).find_last_of(L'\\'));
    DWORD folder = GetFileAttributesW(sync.c_str());
    facts.syncWithoutId = id == INVALID_FILE_ATTRIBUTES && folder != INVALID_FILE_ATTRIBUTES &&
                          (folder & FILE_ATTRIBUTE_DIRECTORY);
  }
  // The stored form of the type matters only when no folder handler accepted it, so the record is
  // read a second time just for that case.
  if (typeMismatch) {
    RecordFacts record = ReadRecordFacts(path);
    facts.typeForm = record.type;
    facts.typeText = record.typeText;
  }
  return facts;
}

// Adds at most one finding, for a handler that COM cannot start although its slot is in order.
// This also gives an unusable handler a nonempty blocked list, from which Judge takes the reason
// that its claim cannot show.
void AddRegistrationFindings(const RegisteredHandler& registered, const ViewSlots& slots,
                             std::vector<Finding>& blocked) {
  if (!blocked.empty()) return;  // the slot list already says why
  if (registered.Usable()) return;
  Finding finding{FindingCode::kNotCreated};
  finding.handler = registered.handler->label;
  finding.other = ModuleBesideDoctor();
  finding.subject = registered.serverPath;
  finding.number = registered.created;
  const SlotEntry* entry = FindOurs(slots, *registered.handler);
  // kNotCreated is the general case and is narrowed where a cause can be seen: first an entry
  // without a registered server, then a server path whose file has no attributes. Without an entry
  // only the file is checked.
  if (entry != nullptr && !entry->serverRegistered) finding.code = FindingCode::kNoServerEntry;
  else if (!registered.serverPath.empty() && GetFileAttributesW(registered.serverPath.c_str()) == INVALID_FILE_ATTRIBUTES)
    finding.code = FindingCode::kServerMissing;
  blocked.push_back(finding);
}

}  // namespace

// The order counts: the slots must be read before the blocked lists and the other handlers are
// built from them, and our handlers must be created before their registration is judged. What is
// gathered here is not read again, so a change to the registry during the run does not show.
WhyCommand::WhyCommand() {
  m_setting.userName = CurrentUserName();
  m_setting.enableOverlay = ReadStoredValue(HKEY_CURRENT_USER, kSettingsKey, kEnableOverlayValue, 0);
  // The decision comes from IsOverlayEnabled; the stored value read above serves to show what it
  // was made from.
  m_setting.overlaysOn = IsOverlayEnabled();
  if (!m_setting.overlaysOn) {
    Finding off{FindingCode::kOverlaysOff};
    off.value = SwitchValueText(m_setting.enableOverlay);
    m_findings.push_back(off);
  }
  m_registered = CreateRegisteredHandlers();
  m_slots = ReadSlots(HKEY_LOCAL_MACHINE, ViewName(ExplorerView()), ExplorerView());
  // m_registered and m_blocked run parallel to OurHandlers(): index i means the same handler in
  // all three, and Explain depends on it.
  for (size_t i = 0; i < OurHandlers().size(); ++i) {
    std::vector<Finding> blocked = SlotFindings(m_slots, OurHandlers()[i]);
    // COM in this process reads its own view; on 64-bit Windows an x86
    // doctor's COM is what 32-bit programs' file dialogs use.
    if (OwnView() == ExplorerView()) AddRegistrationFindings(m_registered[i], m_slots, blocked);
    for (const Finding& finding : blocked) {
      // The run's list holds a code once per handler, while m_blocked below keeps the full list
      // for judging items.
      bool known = std::any_of(m_findings.begin(), m_findings.end(), [&](const Finding& f) {
        return f.code == finding.code && f.handler == finding.handler;
      });
      if (!known) m_findings.push_back(finding);
    }
    m_blocked.push_back(std::move(blocked));
  }
  if (OwnView() != ExplorerView())
    m_notes.push_back(L"this is the 32-bit doctor: the answers below come from the 32-bit module, what 32-bit "
                      L"programs' file dialogs show; the slots are judged in the " +
                      std::wstring(ViewName(ExplorerView())) + L" view Explorer reads; x64\\SyncOverlayDoctor.exe, "
                      L"found beside this one or beside the x64 module, asks Explorer's own module");
  // Other products' handlers, in this process only where its COM is the one
  // Explorer uses (an x86 doctor on 64-bit Windows hands why to the x64 one).
  if (OwnView() == ExplorerView()) {
    // Otherwise m_foreign stays null, and Explain then reports no other claims and no hung
    // handler.
    m_foreign = std::make_unique<ForeignHandlers>(m_slots, kAnswerLimitMs);
  }
  // Which processes hold which module: an install or upgrade takes effect in
  // a process only once it loads the module anew.
  m_loaded = FindLoadedModules();
  // The first handler's server stands for our module. If it cannot be started there is nothing to
  // compare the loaded modules with, and the whole check is left out.
  const RegisteredHandler& first = m_registered.front();
  if (first.Usable()) {
    bool explorerHasOurs = false;
    for (const LoadedModule& loaded : m_loaded.loaded) {
      bool registered = IsRegisteredModule(loaded, first.serverPath, first.serverVersion);
      // One explorer.exe with the registered module is enough. If a second one holds another copy,
      // the flag stays true and that process gets its own finding below.
      explorerHasOurs |= registered && loaded.process == L"explorer.exe";
      if (registered) continue;
      Finding restart(FindingCode::kRestartNeeded);
      restart.subject = loaded.process;
      restart.number = loaded.processId;
      restart.value = loaded.path + L" (" + (loaded.version.empty() ? L"no version" : L"version " + loaded.version) + L")";
      restart.other = first.serverPath + L" (version " + first.serverVersion + L")";
      m_findings.push_back(restart);
    }
    // Under Wine the shell never loads overlay handlers, so an Explorer
    // without ours says nothing there.
    if (m_loaded.explorerReadable && !explorerHasOurs && WineVersion().empty()) {
      // Here Explorer has none of the registered module at all, so the finding carries no process
      // number or module. explorerReadable has to be true, because in a process that cannot be
      // looked into, not finding the module proves nothing.
      Finding restart(FindingCode::kRestartNeeded);
      restart.subject = L"explorer.exe";
      m_findings.push_back(restart);
    }
  }
  // What the log takes of this run, as it is: switched on is not written.
  LogReport log = MakeLogReport(0);
  if (log.Written())
    m_notes.push_back(L"the log is on: this run's own questions appear in it as SyncOverlayDoctor.exe:" +
                      std::to_wstring(GetCurrentProcessId()) + L", not as Explorer's (log --tail leaves them out)");
  for (const std::wstring& problem : log.Problems()) m_notes.push_back(L"log: " + problem);
}

// For a path whose attributes are not yet known: fetches them within the time limit and passes
// them on. A share that does not answer leads to Unanswered, not to a missing item.
ItemWhy WhyCommand::Explain(const std::wstring& path) const {
  // An empty or overlong path is refused before any system call.
  if (path.empty() || path.size() > kMaxPathChars) return Explain(path, INVALID_FILE_ATTRIBUTES, ERROR_SUCCESS);
  DWORD attributes = INVALID_FILE_ATTRIBUTES, error = ERROR_SUCCESS;
  std::wstring share;
  if (!BoundedAttributes(path, attributes, error, share)) return Unanswered(path, share);
  return Explain(path, attributes, error);
}

// Nothing but the path and the share is filled in; Judge sees the share first and ends with exit
// code 1.
ItemWhy WhyCommand::Unanswered(const std::wstring& path, const std::wstring& share) const {
  ItemWhy item;
  item.path = path;
  item.deadShare = share;
  Judge(item, m_setting);
  return item;
}

bool BoundedAttributes(const std::wstring& path, DWORD& attributes, DWORD& error, std::wstring& share) {
  // The path is captured by value because the question may outlive this call. GetLastError is kept
  // per thread, so it has to be read in the worker right after the failed call; the waiting thread
  // would see its own value.
  auto answer = Shares().Ask(path, kAnswerLimitMs, [path] {
    DWORD found = GetFileAttributesW(path.c_str());
    return std::make_pair(found, found == INVALID_FILE_ATTRIBUTES ? GetLastError() : DWORD(ERROR_SUCCESS));
  }, share);
  // On false the outputs keep what the caller put in them, and CollectTree counts on that.
  if (!answer) return false;
  attributes = answer->first;
  error = answer->second;
  return true;
}

// For a caller that already has the attributes, as from CollectTree. Invalid ones come without an
// error code, so ERROR_FILE_NOT_FOUND is used in its place.
ItemWhy WhyCommand::Explain(const std::wstring& path, DWORD attributes) const {
  return Explain(path, attributes, attributes == INVALID_FILE_ATTRIBUTES ? ERROR_FILE_NOT_FOUND : ERROR_SUCCESS);
}

// Gathers the facts first and judges them once at the end. Each early return goes through Judge as
// well, so that a returned item has its exit code set.
ItemWhy WhyCommand::Explain(const std::wstring& path, DWORD attributes, DWORD error) const {
  ItemWhy item;
  item.path = path;
  if (path.empty() || path.size() > kMaxPathChars) {
    Finding bad{path.empty() ? FindingCode::kEmptyPath : FindingCode::kPathTooLong};
    bad.number = int64_t(path.size());
    item.findings.push_back(bad);
    Judge(item, m_setting);
    return item;
  }
  item.exists = attributes != INVALID_FILE_ATTRIBUTES;
  if (!item.exists) {
    item.error = error;
    Finding missing{FindingCode::kNoSuchItem};
    missing.subject = path;
    missing.number = item.error;
    // Input findings go in before Judge, which treats a nonempty list as the sign to stop with
    // exit code 2.
    item.findings.push_back(missing);
    Judge(item, m_setting);
    return item;
  }
  item.isFolder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  item.placeholder = !item.isFolder && IsPlaceholderName(path.c_str(), path.size());
  // The linked decisions and the facts behind them, within the limit where
  // the item is on a share.
  std::wstring share;
  // A plain copy for the lambda: item lives in this call, and a worker that outlasts the wait must
  // not refer to it.
  const bool isFolder = item.isFolder;
  auto linked = Shares().Ask(path, kListLimitMs, [path, isFolder] { return GatherLinked(path, isFolder); }, share);
  // Returns before COM, the other handlers or the shell are asked, as they would meet the same
  // silent share.
  if (!linked) return Unanswered(path, share);
  item.idIsFolder = linked->idIsFolder;
  item.syncWithoutId = linked->syncWithoutId;
  item.typeForm = linked->typeForm;
  item.typeText = linked->typeText;
  for (size_t i = 0; i < OurHandlers().size(); ++i) {
    HandlerWhy why;
    why.handler = &OurHandlers()[i];
    why.linked = linked->answers[i];
    why.comUsable = m_registered[i].Usable();
    why.com = m_registered[i].Ask(path);
    // Only S_OK is a claim. S_FALSE, which is a success code too, and every failure count as
    // declining, so a SUCCEEDED test would be wrong here.
    why.comClaimed = why.com == S_OK;
    why.blockedBy = m_blocked[i];
    const SlotEntry* entry = FindOurs(m_slots, *why.handler);
    // Positions are 1-based, so 0 marks a handler without an entry in the slots.
    why.position = entry != nullptr ? entry->position : 0;
    why.priority = m_registered[i].priority;
    item.handlers.push_back(std::move(why));
  }
  if (m_foreign) {
    for (size_t index : m_foreign->Claiming(path)) {
      const ForeignHandler& other = m_foreign->Handlers()[index];
      item.others.push_back({other.keyName, other.position, other.priority});
    }
    item.othersHung = m_foreign->Hung();
  }
  item.shell = AskShell(path, m_registered);
  Judge(item, m_setting);
  // Judge cannot see the registered handlers, so the server path and its version are filled in
  // afterwards. This must happen before TreeSummary::Add, which groups by subject and value.
  for (Finding& finding : item.findings) {
    if (finding.code != FindingCode::kModuleDiffers) continue;
    for (const RegisteredHandler& registered : m_registered)
      if (finding.handler == registered.handler->label) {
        finding.subject = registered.serverPath;
        finding.value = registered.serverVersion;
      }
    finding.other = ModuleVersionText();
  }
  return item;
}

void WhyCommand::PrintSetting() const {
  std::wstring out = L"user \"" + Visible(m_setting.userName) + L"\" (a sync folder's owner must be exactly this name)\n";
  out += EnableOverlayText(m_setting) + L" -> overlays " + (m_setting.overlaysOn ? L"on" : L"OFF") + L"\n";
  for (const RegisteredHandler& registered : m_registered) {
    out += L"registered " + std::wstring(registered.handler->label) + L" " + registered.handler->classIdText + L": ";
    if (!registered.Usable()) {
      out += L"cannot be started";
      if (!registered.serverPath.empty()) out += L" from " + registered.serverPath;
      out += L"\n";
      continue;
    }
    out += registered.serverPath + L" (" +
           (registered.serverVersion.empty() ? L"no version" : L"version " + registered.serverVersion) + L"), icon " +
           registered.iconFile;
    // The index has a meaning only when the handler returned the ISIOI_ICONINDEX flag; without it
    // the number would mislead.
    if (registered.iconFlags & ISIOI_ICONINDEX) out += L" index " + std::to_wstring(registered.iconIndex);
    out += L", priority " + std::to_wstring(registered.priority) + L"\n";
  }
  out += L"this doctor's decisions: module version " + std::wstring(ModuleVersionText()) + L" (answered by the " +
         kDoctorBitness + L" doctor)\n";
  for (const LoadedModule& loaded : m_loaded.loaded)
    out += L"loaded by " + loaded.process + L" (process " + std::to_wstring(loaded.processId) + L"): " + loaded.path +
           L" (" + (loaded.version.empty() ? L"no version" : L"version " + loaded.version) + L")\n";
  if (m_loaded.loaded.empty()) out += L"loaded by no running process this doctor can look into\n";
  for (const std::wstring& note : m_notes) out += L"note: " + note + L"\n";
  for (const Finding& finding : m_findings) out += PrintedFinding(finding, L"");
  // The qualified name is needed because the member Print hides the namespace's function of that
  // name.
  ssio::doctor::Print(out);
}

void WhyCommand::Print(const ItemWhy& item) const {
  std::wstring out = L"\n" + Visible(item.path);
  if (!item.exists) {
    out += L"\n";
    for (const Finding& finding : item.findings) out += PrintedFinding(finding, L"  ");
    ssio::doctor::Print(out);
    return;
  }
  out += item.isFolder ? L" (folder)\n" : (item.placeholder ? L" (file, placeholder .qvph)\n" : L" (file, not a placeholder)\n");
  for (const HandlerWhy& why : item.handlers) {
    wchar_t head[64];
    // The widths are minimums that line up the columns; a label of up to five characters gives 18
    // characters in all. The reason is appended as a string, so its length does not depend on the
    // buffer.
    swprintf(head, 64, L"  %-5ls %-9ls ", why.handler->label, why.linked.claimed ? L"claims" : L"declines");
    out += head + std::wstring(why.linked.reason) + L"\n";
    if (why.handler->IsDone() && !why.linked.done.candidates.empty()) {
      out += L"        sync folder " + (why.linked.done.root.empty() ? L"(none)" : Visible(why.linked.done.root)) +
             L"; folders looked at:";
      for (const std::wstring& candidate : why.linked.done.candidates) out += L" \"" + Visible(candidate) + L"\"";
      out += L"\n";
    }
    // The Done decision reads a record only once it found a root.
    if ((!why.handler->IsDone() || !why.linked.done.root.empty()) && StatusOf(why) != RecordStatus::kNoStream) {
      out += L"        record: " + RecordText(item, why) + L"\n";
    }
    // If the linked decision declines and the module claims, this prints "claims: DIFFERS"; if
    // both decline, "declines too". An empty blocked list is reported as inside the 11 usable
    // slots, which is 15 less the system's 4.
    out += std::wstring(L"        installed module: ") +
           (!why.comUsable ? L"not started"
            : why.comClaimed == why.linked.claimed ? (why.comClaimed ? L"claims too" : L"declines too")
                                                   : (why.comClaimed ? L"claims: DIFFERS" : L"declines: DIFFERS")) +
           (why.blockedBy.empty() ? L"; inside Explorer's " + std::to_wstring(kUsableSlots) + L" slots\n"
                                  : std::wstring(L"; cannot show in Explorer (below)\n"));
  }
  for (const OtherClaim& other : item.others)
    out += L"  another product's \"" + other.keyName + L"\" (number " + std::to_wstring(other.position) +
           L", priority " + std::to_wstring(other.priority) + L") claims it too\n";
  if (!item.othersHung.empty())
    out += L"  note: another product's \"" + item.othersHung +
           L"\" did not answer within " + AnswerLimitText() + L" (it would hang Explorer too); it is not asked further\n";
  out += L"  " + StateText(item) + L"\n";
  if (item.shell.asked) out += L"  Windows draws overlay number " + std::to_wstring(item.shell.overlayIndex) + L"\n";
  else out += L"  shell: " + item.shell.absentBecause + L"\n";
  for (const Finding& finding : item.findings) out += PrintedFinding(finding, L"  ");
  ssio::doctor::Print(out);
}

void WhyCommand::PrintLine(const ItemWhy& item, const std::wstring& top) const {
  // Shortens the path to the part below top: with top C:\work, C:\work\a\b becomes a\b. The 1
  // added skips the backslash with which CollectTree joins a folder and a name. A path that does
  // not begin with top is shown whole.
  std::wstring label = item.path.compare(0, top.size(), top) == 0 && item.path.size() > top.size()
                           ? item.path.substr(top.size() + 1)
                           : item.path;
  if (item.path == top) label = L".";
  if (item.isFolder) label += L"\\";
  label = Visible(label);
  wchar_t line[128];
  swprintf(line, 128, L"%-36ls", label.c_str());
  std::wstring out = line;
  for (const HandlerWhy& why : item.handlers) {
    // The exclamation mark stands for a started module that disagrees with the linked decision. A
    // handler that was not started shows a bare "-", the same as a decline.
    swprintf(line, 128, L" %ls:%ls%ls", why.handler->label, why.comClaimed ? L"yes" : L"-",
             why.comUsable && why.comClaimed != why.linked.claimed ? L"!" : L"");
    out += line;
  }
  swprintf(line, 128, L"  %-5ls ", item.shown ? item.shown->label : L"-");
  out += line;
  // A line has room for the first finding only; Print gives the full list.
  if (!item.findings.empty())
    out += L"FINDING: " + Visible(FindingText(item.findings.front()));
  else if (item.reason != nullptr)
    out += item.reason->linked.reason;
  ssio::doctor::Print(out + L"\n");
}

// Writes its members into the object that the caller has open; unlike Write it neither begins nor
// ends one.
void WhyCommand::WriteSetting(JsonWriter& json) const {
  json.String("user", m_setting.userName);
  json.BeginObject("enableOverlay");
  json.String("key", SettingsKeyText());
  json.Bool("keyReadable", m_setting.enableOverlay.keyError == ERROR_SUCCESS);
  json.Bool("present", m_setting.enableOverlay.Present());
  // A single error field: the key's error if the key did not open, otherwise the value's, which is
  // ERROR_SUCCESS when it was read.
  json.Number("error", m_setting.enableOverlay.keyError != ERROR_SUCCESS ? m_setting.enableOverlay.keyError
                                                                         : m_setting.enableOverlay.valueError);
  json.String("type", m_setting.enableOverlay.Present() ? RegTypeName(m_setting.enableOverlay.type) : L"");
  json.Number("value", m_setting.enableOverlay.FirstFourBytes());
  json.Bool("on", m_setting.overlaysOn);
  json.EndObject();
  json.String("doctorVersion", ModuleVersionText());
  // Which doctor answered, after any hand-off to Explorer's bitness.
  json.String("answeredBy", kDoctorBitness);
  // The two views can differ: a 32-bit doctor on 64-bit Windows judges the slots in the 64-bit
  // view while its COM answers come from the 32-bit one.
  json.String("slotsView", m_slots.name);
  json.String("comView", ViewName(OwnView()));
  json.BeginArray("registered");
  for (const RegisteredHandler& registered : m_registered) {
    json.BeginObject();
    json.String("handler", registered.handler->label);
    json.String("classId", registered.handler->classIdText);
    json.String("created", Hex(registered.created));
    json.String("server", registered.serverPath);
    json.String("serverVersion", registered.serverVersion);
    json.String("iconFile", registered.iconFile);
    json.Number("iconIndex", registered.iconIndex);
    json.Number("iconFlags", registered.iconFlags);
    json.Number("priority", registered.priority);
    json.EndObject();
  }
  json.EndArray();
  json.BeginArray("loaded");
  for (const LoadedModule& loaded : m_loaded.loaded) {
    json.BeginObject();
    json.String("process", loaded.process);
    json.Number("processId", loaded.processId);
    json.String("module", loaded.path);
    json.String("moduleVersion", loaded.version);
    json.EndObject();
  }
  json.EndArray();
  // Lets a reader tell an empty loaded list from one that is empty because processes could not be
  // looked into.
  json.Number("processesUnreadable", int64_t(m_loaded.unreadable));
  WriteFindings("runFindings", m_findings, json);
  json.BeginArray("notes");
  for (const std::wstring& note : m_notes) json.String(note);
  json.EndArray();
}

void WhyCommand::Write(const ItemWhy& item, JsonWriter& json) const {
  json.BeginObject();
  json.String("path", item.path);
  json.Bool("exists", item.exists);
  json.Bool("isFolder", item.isFolder);
  json.Bool("placeholder", item.placeholder);
  json.BeginArray("handlers");
  for (const HandlerWhy& why : item.handlers) {
    json.BeginObject();
    json.String("handler", why.handler->label);
    json.Bool("claimed", why.linked.claimed);
    json.String("verdict", why.linked.verdictName);
    json.String("reason", why.linked.reason);
    json.BeginObject("record");
    // The record's fields are written whatever the status, so a reader must check the status
    // before believing type, mode or owner.
    json.String("status", StatusName(StatusOf(why)));
    json.Number("type", RecordOf(why).type);
    json.Bool("mode", RecordOf(why).mode);
    json.String("owner", RecordOf(why).owner);
    json.EndObject();
    if (why.handler->IsDone()) {
      json.String("root", why.linked.done.root);
      json.BeginArray("candidates");
      for (const std::wstring& candidate : why.linked.done.candidates) json.String(candidate);
      json.EndArray();
    }
    json.String("comResult", Hex(why.com));
    json.Bool("comClaimed", why.comClaimed);
    json.Bool("comCreated", why.comUsable);
    // False also when the module was not started, so it means a difference only together with
    // comCreated.
    json.Bool("agree", why.comUsable && why.comClaimed == why.linked.claimed);
    WriteFindings("blockedBy", why.blockedBy, json);
    json.EndObject();
  }
  json.EndArray();
  // Written as null rather than left out, as with shownOther and the shell's handler, so each item
  // has these keys.
  if (item.shown) json.String("shown", item.shown->label); else json.Null("shown");
  json.BeginArray("others");
  for (const OtherClaim& other : item.others) {
    json.BeginObject();
    json.String("name", other.keyName);
    json.Number("position", other.position);
    json.Number("priority", other.priority);
    json.EndObject();
  }
  json.EndArray();
  if (item.shownOther) json.String("shownOther", item.shownOther->keyName); else json.Null("shownOther");
  json.String("othersHung", item.othersHung);
  json.String("state", StateName(item));
  json.String("stateText", StateText(item));
  json.BeginObject("shell");
  json.Bool("asked", item.shell.asked);
  json.String("absentBecause", item.shell.absentBecause);
  json.Number("overlayIndex", item.shell.overlayIndex);
  if (item.shell.ours) json.String("handler", item.shell.ours->label); else json.Null("handler");
  json.EndObject();
  WriteFindings("findings", item.findings, json);
  json.Number("exitCode", item.exitCode);
  json.EndObject();
}

namespace {

constexpr size_t kExamples = 3;

// Number and other do not take part, so findings that differ in those alone share a group and are
// shown with the first one's details.
bool SameCause(const Finding& a, const Finding& b) {
  return a.code == b.code && a.subject == b.subject && a.value == b.value && a.names == b.names;
}

}  // namespace

// Takes an item that has been judged, since StateName and the findings come from Judge. Groups are
// kept in the order in which their causes first turn up.
void TreeSummary::Add(const ItemWhy& item) {
  ++m_items;
  ++m_states[StateName(item)];
  for (const Finding& finding : item.findings) {
    ++m_findings;
    auto group = std::find_if(m_groups.begin(), m_groups.end(),
                              [&](const Group& g) { return SameCause(g.finding, finding); });
    if (group == m_groups.end()) {
      m_groups.push_back({finding, 0, {}});
      group = m_groups.end() - 1;
    }
    // The count rises for each finding that falls into the group; the examples stop at kExamples,
    // which bounds what a large tree keeps in memory per group.
    ++group->items;
    if (group->examples.size() < kExamples) group->examples.push_back(item.path);
  }
}

void TreeSummary::Print(const std::vector<Finding>& runFindings) const {
  std::wstring out = L"\nSummary: " + std::to_wstring(m_items) + L" items\n";
  for (const auto& state : m_states)
    out += L"  " + std::to_wstring(state.second) + L"  " + state.first + L"\n";
  // Said only when neither the items nor the run itself gave a finding; a clean tree under a
  // switched-off setting must not get this line.
  if (m_groups.empty() && runFindings.empty()) out += L"Nothing needs doing.\n";
  for (const Finding& finding : runFindings) out += PrintedFinding(finding, L"");
  for (const Group& group : m_groups) {
    out += std::to_wstring(group.items) + (group.items == 1 ? L" item: " : L" items, such as: ");
    for (size_t i = 0; i < group.examples.size(); ++i) out += (i ? L", " : L"") + Visible(group.examples[i]);
    out += L"\n" + PrintedFinding(group.finding, L"  ");
  }
  ssio::doctor::Print(out);
}

void TreeSummary::Write(JsonWriter& json) const {
  json.BeginObject("summary");
  json.Number("items", int64_t(m_items));
  json.BeginObject("states");
  for (const auto& state : m_states) json.Number(Utf8(state.first).c_str(), int64_t(state.second));
  json.EndObject();
  json.Number("findings", int64_t(m_findings));
  json.BeginArray("groups");
  for (const Group& group : m_groups) {
    json.BeginObject();
    json.Number("items", int64_t(group.items));
    json.BeginArray("examples");
    for (const std::wstring& example : group.examples) json.String(example);
    json.EndArray();
    WriteFinding(group.finding, json, "finding");
    json.EndObject();
  }
  json.EndArray();
  json.EndObject();
}

namespace {

// One folder's entries in name order, each marked whether to descend into
// it, reversed so that the caller pops the next one from the back.
struct TreeEntry {
  std::wstring path;
  bool descend;
  DWORD attributes;
};

std::vector<TreeEntry> ListFolderNow(const std::wstring& folder) {
  std::vector<TreeEntry> entries;
  WIN32_FIND_DATAW found;
  UniqueFindHandle find(FindFirstFileW((folder + L"\\*").c_str(), &found));
  // A folder that cannot be opened gives an empty list, the same as one without entries.
  if (!find) return entries;
  // FindFirstFileW has already filled in the first entry, so the body runs once before
  // FindNextFileW is asked.
  do {
    std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    // Wine keeps a named stream F:s as a file of that name and lists it;
    // NTFS does not, so Explorer never asks about one.
    if (name.find(L':') != std::wstring::npos) continue;
    // Junctions and symbolic links are listed but not entered; one that points back at a folder
    // above it would otherwise keep the walk going without end.
    bool descend = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                   !(found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
    entries.push_back({folder + L"\\" + name, descend, found.dwFileAttributes});
  } while (FindNextFileW(find.Get(), &found));
  std::sort(entries.begin(), entries.end(), [](const TreeEntry& a, const TreeEntry& b) {
    // Greater-than puts the last name first: a, b, c become c, b, a, and pop_back yields a. The
    // paths share the folder's prefix, so comparing them whole compares the names, without regard
    // to case.
    return lstrcmpiW(a.path.c_str(), b.path.c_str()) > 0;
  });
  return entries;
}

// Within the listing limit on a share; a share that does not answer lists
// nothing, and the folder's own item then names it.
std::vector<TreeEntry> ListFolder(const std::wstring& folder) {
  std::wstring share;
  auto entries = Shares().Ask(folder, kListLimitMs, [folder] { return ListFolderNow(folder); }, share);
  return entries ? std::move(*entries) : std::vector<TreeEntry>();
}

}  // namespace

// Returns at most limit paths, the folder itself first. If attributes is given it must come in
// empty, since its entries are appended to match the paths by index. With limit 3 and five files,
// three paths are returned and total is 4, one more than the list; with two files both are 3, so
// nothing was cut off.
std::vector<std::wstring> CollectTree(const std::wstring& folder, size_t limit, size_t& total,
                                      std::vector<DWORD>* attributes) {
  std::vector<std::wstring> items;
  total = 1;
  if (limit > 0) {
    items.push_back(folder);
    DWORD found = INVALID_FILE_ATTRIBUTES, error = 0;
    std::wstring share;
    // The result is not tested: if the share does not answer, found stays invalid and is still
    // stored, which keeps the two lists the same length.
    BoundedAttributes(folder, found, error, share);
    if (attributes != nullptr) attributes->push_back(found);
  }
  // An explicit stack of listings, so a deep tree costs no recursion.
  std::vector<std::vector<TreeEntry>> frames;
  frames.push_back(ListFolder(folder));
  while (!frames.empty()) {
    if (frames.back().empty()) {
      frames.pop_back();
      continue;
    }
    // The entry is moved out before anything is pushed, because a push onto frames may move the
    // listings and leave a reference into them dangling.
    TreeEntry next = std::move(frames.back().back());
    frames.back().pop_back();
    ++total;
    // Past the limit the walk stops: total then says only "more".
    if (items.size() >= limit) break;
    items.push_back(next.path);
    if (attributes != nullptr) attributes->push_back(next.attributes);
    // The new listing goes on top, so a folder's contents come before its remaining siblings: with
    // a\x and b the order is a, a\x, b.
    if (next.descend) frames.push_back(ListFolder(next.path));
  }
  return items;
}

}  // namespace ssio::doctor
