// Why: what shows, the item's state and its findings, from the facts alone
// (no system call), so it is tested on facts.
#include <algorithm>

#include "doctor/Bounded.h"
#include "doctor/Console.h"
#include "doctor/WhyParts.h"

namespace ssio::doctor {

RecordStatus StatusOf(const HandlerWhy& why) {
  return why.handler->IsDone() ? why.linked.done.recordStatus : why.linked.folder.recordStatus;
}

const SyncFolderRecord& RecordOf(const HandlerWhy& why) {
  return why.handler->IsDone() ? why.linked.done.record : why.linked.folder.record;
}

namespace {

// The handler whose verdict explains the item: for a folder the folder
// handlers' (the one that says more than "the other type"), for a file the
// Done handler's.
const HandlerWhy* MainReason(const ItemWhy& item) {
  const HandlerWhy* best = nullptr;
  for (const HandlerWhy& why : item.handlers) {
    if (why.handler->IsDone() == item.isFolder) continue;
    if (best == nullptr || best->linked.folderVerdict == FolderVerdict::kTypeMismatch) best = &why;
  }
  return best != nullptr ? best : (item.handlers.empty() ? nullptr : &item.handlers.front());
}

// How a record's owner differs from this user's name: not at all but in
// letter case, by blanks around it or a DOMAIN\ prefix, by being empty, or
// as another user's.
FindingCode OwnerCode(const std::wstring& owner, const std::wstring& user) {
  auto same = [](const std::wstring& a, const std::wstring& b, bool ignoreCase) {
    return CompareStringOrdinal(a.c_str(), int(a.size()), b.c_str(), int(b.size()), ignoreCase) == CSTR_EQUAL;
  };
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
  finding = Finding{FindingCode::kOutOfMemory};
  finding.handler = why.handler->label;
  const SyncFolderRecord& record = RecordOf(why);
  std::wstring root = why.handler->IsDone() ? why.linked.done.root : item.path;
  finding.subject = root;
  auto owner = [&] {
    finding.value = record.owner;
    finding.other = setting.userName;
    finding.code = OwnerCode(record.owner, setting.userName);
    return true;
  };
  if (!why.handler->IsDone()) {
    switch (why.linked.folderVerdict) {
      case FolderVerdict::kNotSyncFolderRoot:
        if (item.idIsFolder) finding.code = FindingCode::kIdIsFolder;
        else if (item.syncWithoutId) finding.code = FindingCode::kIdMissing;
        else return false;
        return true;
      case FolderVerdict::kNoRecord: finding.code = FindingCode::kRecordMissing; return true;
      case FolderVerdict::kRecordTooLarge: finding.code = FindingCode::kRecordTooLarge; return true;
      case FolderVerdict::kRecordMalformed: finding.code = FindingCode::kRecordDamaged; return true;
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
    default: return false;
  }
}

}  // namespace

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
    if (why.comUsable && why.comClaimed != why.linked.claimed) {
      Finding differs{FindingCode::kModuleDiffers};
      differs.handler = why.handler->label;
      differs.claims = why.comClaimed;
      item.findings.push_back(differs);  // subject and versions are filled by the caller
    }
    // Explorer draws the first claiming handler that it can show.
    bool claims = why.comUsable ? why.comClaimed : why.linked.claimed;
    if (!claims || item.shown != nullptr) continue;
    if (why.comUsable && why.blockedBy.empty()) {
      item.shown = why.handler;
      item.reason = &why;
      continue;
    }
    // Ours past the cut-off share one finding: the item holds it once.
    for (Finding blocked : why.blockedBy) {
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
    return other.priority < priority || (other.priority == priority && other.position < position);
  };
  const OtherClaim* first = nullptr;
  for (const OtherClaim& other : item.others)
    if (first == nullptr || ahead(other, first->priority, first->position)) first = &other;
  if (first != nullptr && (item.shown == nullptr || ahead(*first, item.reason->priority, item.reason->position))) {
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
  if (item.shown != nullptr) return nullptr;
  for (const Finding& finding : item.findings)
    if (finding.claims && finding.code != FindingCode::kModuleDiffers) return &finding;
  return nullptr;
}

}  // namespace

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
  if (item.reason->handler->IsDone() && item.reason->linked.doneVerdict == DoneVerdict::kModeOff)
    return L"no overlay: its sync folder " + Visible(item.reason->linked.done.root) +
           L" has Done marks off; to see them, switch on Done marks for that folder in the Veltaro Sync client";
  return L"no overlay: " + std::wstring(item.reason->linked.reason);
}

}  // namespace ssio::doctor
