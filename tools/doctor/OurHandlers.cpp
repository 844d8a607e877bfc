#include "doctor/OurHandlers.h"

#include "overlay/RootCandidates.h"
#include "server/ClassIds.h"
#include "server/ModuleNames.h"

namespace ssio::doctor {
namespace {

const wchar_t* VerdictName(FolderVerdict verdict) {
  switch (verdict) {
    case FolderVerdict::kClaimed: return L"claimed";
    case FolderVerdict::kNoPath: return L"noPath";
    case FolderVerdict::kNotSyncFolderRoot: return L"notSyncFolderRoot";
    case FolderVerdict::kNoRecord: return L"noRecord";
    case FolderVerdict::kRecordTooLarge: return L"recordTooLarge";
    case FolderVerdict::kRecordMalformed: return L"recordMalformed";
    case FolderVerdict::kTypeMismatch: return L"typeMismatch";
    case FolderVerdict::kOwnerMismatch: return L"ownerMismatch";
    case FolderVerdict::kOverlaysOff: return L"overlaysOff";
    case FolderVerdict::kOutOfMemory: return L"outOfMemory";
  }
  return L"unknown";
}

const wchar_t* VerdictName(DoneVerdict verdict) {
  switch (verdict) {
    case DoneVerdict::kClaimed: return L"claimed";
    case DoneVerdict::kNotFound: return L"notFound";
    case DoneVerdict::kFolder: return L"folder";
    case DoneVerdict::kPathTooShort: return L"pathTooShort";
    case DoneVerdict::kOverlaysOff: return L"overlaysOff";
    case DoneVerdict::kPlaceholder: return L"placeholder";
    case DoneVerdict::kNoSyncFolderRoot: return L"noSyncFolderRoot";
    case DoneVerdict::kNoRecord: return L"noRecord";
    case DoneVerdict::kRecordTooLarge: return L"recordTooLarge";
    case DoneVerdict::kRecordMalformed: return L"recordMalformed";
    case DoneVerdict::kModeOff: return L"modeOff";
    case DoneVerdict::kOwnerMismatch: return L"ownerMismatch";
    case DoneVerdict::kGone: return L"gone";
    case DoneVerdict::kOutOfMemory: return L"outOfMemory";
  }
  return L"unknown";
}

// The folders the Done search probed, nearest first, up to the root it
// found (all of them when it found none).
std::vector<std::wstring> ProbedCandidates(const std::wstring& path, const std::wstring& root) {
  std::vector<std::wstring> probed;
  RootCandidates candidates(path);
  while (candidates.Next()) {
    probed.push_back(path.substr(0, candidates.Length()));
    if (!root.empty() && probed.back() == root) break;
  }
  return probed;
}

std::vector<OurHandler> Build() {
  const ModuleNames& names = Names();
  // Explorer's order: the names differ only in their ends, and "Done"
  // sorts before "RO" and "RW".
  return {
      {L"Done", kClsidDone, 4, true, names.done.overlayName, names.done.classIdText},
      {L"RO", kClsidReadOnlyFolder, 1, false, names.readOnly.overlayName, names.readOnly.classIdText},
      {L"RW", kClsidReadWriteFolder, 2, false, names.readWrite.overlayName, names.readWrite.classIdText},
  };
}

}  // namespace

const std::vector<OurHandler>& OurHandlers() {
  static const std::vector<OurHandler> handlers = Build();
  return handlers;
}

const OurHandler* FindOurHandler(const GUID& classId) {
  for (const OurHandler& handler : OurHandlers())
    if (IsEqualGUID(handler.classId, classId)) return &handler;
  return nullptr;
}

LinkedAnswer DecideLinked(const OurHandler& handler, const std::wstring& path) {
  LinkedAnswer answer;
  if (handler.isDone) {
    DoneVerdict verdict = DecideDoneOverlay(path.c_str(), &answer.done);
    answer.claimed = verdict == DoneVerdict::kClaimed;
    answer.verdictName = VerdictName(verdict);
    answer.reason = Describe(verdict);
    // The search runs only once the item passed the checks before it.
    if (verdict == DoneVerdict::kClaimed || verdict >= DoneVerdict::kNoSyncFolderRoot) answer.candidates = ProbedCandidates(path, answer.done.root);
  } else {
    FolderVerdict verdict = DecideFolderOverlay(path.c_str(), handler.overlayKind, &answer.folder);
    answer.claimed = verdict == FolderVerdict::kClaimed;
    answer.verdictName = VerdictName(verdict);
    answer.reason = Describe(verdict);
  }
  return answer;
}

const wchar_t* ModuleVersionText() { return Names().versionText; }

}  // namespace ssio::doctor
