#include "overlay/DoneDecision.h"

#include <windows.h>

#include <cwchar>
#include <string>
#include <vector>

#include "overlay/VerdictText.h"
#include "win/ReturnOnThrow.h"
#include "overlay/PlaceholderName.h"
#include "overlay/RootCandidates.h"

namespace ssio {
namespace {

// Shorter paths are never claimed (C:\a and the like).
constexpr size_t kMinPathChars = 5;

bool IsExistingFile(const wchar_t* path) {
  DWORD attributes = GetFileAttributesW(path);
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Why "mode" read as off.
DoneVerdict ModeOffVerdict(RecordStatus status) {
  switch (status) {
    case RecordStatus::kNoStream: return DoneVerdict::kNoRecord;
    case RecordStatus::kTooLarge: return DoneVerdict::kRecordTooLarge;
    case RecordStatus::kMalformed: return DoneVerdict::kRecordMalformed;
    case RecordStatus::kNoMemory: return DoneVerdict::kOutOfMemory;
    case RecordStatus::kRead: break;
  }
  return DoneVerdict::kModeOff;
}

// How much a caller wants to know.
enum class Detail {
  kAnswer,   // claim or not, at the fewest system calls
  kVerdict,  // which check declined first, in the order of the checks
};

enum class Search { kFound, kNone, kOutOfMemory };

// The nearest root above the first length units of path, left as the
// walk's current candidate. Each level costs one attribute query (of its
// .sync, which shows a link as a reparse point), a level with a real .sync
// one more (of its ID), and up to MAX_PATH nothing on the heap; candidates,
// when given, collects what was probed.
Search SearchSyncFolderRoot(RootCandidates& walk, const wchar_t* path, std::vector<std::wstring>* candidates) {
  while (walk.Next()) {
    if (candidates != nullptr) candidates->emplace_back(path, walk.Length());
    if (walk.Folder().IsRoot()) return Search::kFound;
  }
  return walk.OutOfMemory() ? Search::kOutOfMemory : Search::kNone;
}

DoneVerdict Decide(const wchar_t* path, Detail detail, DoneFacts& facts) {
  if (path == nullptr) return DoneVerdict::kNotFound;
  const size_t length = wcslen(path);
  // Two checks need no system call and decline whatever the others say, so
  // the answer alone takes them first; a verdict takes them in their place.
  if (detail == Detail::kAnswer) {
    if (length < kMinPathChars) return DoneVerdict::kPathTooShort;
    if (IsPlaceholderName(path, length)) return DoneVerdict::kPlaceholder;
  }
  // Folders, missing items and short paths cost one attribute query at
  // most and never reach the registry.
  DWORD attributes = GetFileAttributesW(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return DoneVerdict::kNotFound;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return DoneVerdict::kFolder;
  if (length < kMinPathChars) return DoneVerdict::kPathTooShort;
  // The switch before the search: switched off, no folder is probed.
  if (!IsOverlayEnabled()) return DoneVerdict::kOverlaysOff;
  if (IsPlaceholderName(path, length)) return DoneVerdict::kPlaceholder;

  RootCandidates walk(path, length);
  switch (SearchSyncFolderRoot(walk, path, detail == Detail::kVerdict ? &facts.candidates : nullptr)) {
    case Search::kFound: break;
    case Search::kNone: return DoneVerdict::kNoSyncFolderRoot;
    case Search::kOutOfMemory: return DoneVerdict::kOutOfMemory;
  }
  if (detail == Detail::kVerdict) facts.root.assign(path, walk.Length());
  // The nearest root decides, even when an outer one would allow it. Its
  // "type" is not looked at: read-only and read-write folders alike. Read
  // below the .sync the search checked, by the path it built.
  facts.recordStatus = ProbeSyncFolderRecord(walk.Folder(), facts.record);
  if (!facts.record.mode) return ModeOffVerdict(facts.recordStatus);
  if (detail == Detail::kVerdict) facts.userName = CurrentUserName();
  if (!IsCurrentUserName(facts.record.owner)) return DoneVerdict::kOwnerMismatch;
  // Asked again: the file may have gone while the folders were probed.
  if (!IsExistingFile(path)) return DoneVerdict::kGone;
  return DoneVerdict::kClaimed;
}

}  // namespace

std::wstring FindSyncFolderRoot(const std::wstring& path) {
  RootCandidates walk(path);
  if (SearchSyncFolderRoot(walk, path.c_str(), nullptr) != Search::kFound) return std::wstring();
  return path.substr(0, walk.Length());
}

DoneVerdict DecideDoneOverlay(const wchar_t* path, DoneFacts* facts) noexcept {
  return ReturnOnThrow(DoneVerdict::kOutOfMemory, [&] {
    DoneFacts own;
    return Decide(path, Detail::kVerdict, facts != nullptr ? *facts : own);
  });
}

bool DoneOverlayClaims(const wchar_t* path) noexcept {
  return ReturnOnThrow(false, [&] {
    DoneFacts facts;
    return Decide(path, Detail::kAnswer, facts) == DoneVerdict::kClaimed;
  });
}

const wchar_t* Describe(DoneVerdict verdict) { return TextOf(kDoneVerdictText, verdict).description; }

}  // namespace ssio
