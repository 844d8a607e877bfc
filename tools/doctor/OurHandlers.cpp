#include "doctor/OurHandlers.h"

#include <algorithm>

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

const HandlerNames& NamesOf(OverlayHandler handler) { return Names().Of(handler); }

std::vector<OurHandler> Build() {
  std::vector<OurHandler> handlers;
  for (const HandlerFacts& facts : kHandlerFacts) {
    const HandlerNames& names = NamesOf(facts.handler);
    handlers.push_back({&facts, facts.nameSuffix, facts.classId, facts.overlayKind,
                        facts.handler == OverlayHandler::kDone, names.overlayName, names.classIdText});
  }
  // Explorer's order, which is how the doctor lists and asks them.
  std::sort(handlers.begin(), handlers.end(), [](const OurHandler& a, const OurHandler& b) {
    return CompareStringOrdinal(a.identifierName, -1, b.identifierName, -1, TRUE) == CSTR_LESS_THAN;
  });
  return handlers;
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
