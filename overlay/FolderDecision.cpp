#include "overlay/FolderDecision.h"

#include <cwchar>

#include "overlay/SyncFolderLayout.h"
#include "overlay/VerdictText.h"
#include "win/ReturnOnThrow.h"

namespace ssio {
namespace {

// Why a record's type read as 0 when it did not match.
FolderVerdict TypeMismatchVerdict(RecordStatus status) {
  switch (status) {
    case RecordStatus::kNoStream: return FolderVerdict::kNoRecord;
    case RecordStatus::kTooLarge: return FolderVerdict::kRecordTooLarge;
    case RecordStatus::kMalformed: return FolderVerdict::kRecordMalformed;
    case RecordStatus::kNoMemory: return FolderVerdict::kOutOfMemory;
    case RecordStatus::kRead: break;
  }
  return FolderVerdict::kTypeMismatch;
}

// How much a caller wants to know.
enum class Detail {
  kAnswer,   // claim or not, at the fewest system calls
  kVerdict,  // which check declined first, in the order of the checks
};

FolderVerdict Decide(const wchar_t* path, int32_t overlayKind, Detail detail, FolderFacts& facts) {
  // An empty path names no item; probing it would read a record relative
  // to the current directory and test the drive root for ID.
  if (path == nullptr || path[0] == L'\0') return FolderVerdict::kNoPath;
  const size_t length = wcslen(path);
  CheckedSyncFolder folder;
  if (!folder.Assign(path, length)) return FolderVerdict::kOutOfMemory;

  // The item itself is the candidate root, and its record is read first:
  // an ordinary item costs the one failed attribute query of its .sync.
  facts.recordStatus = ProbeSyncFolderRecord(folder, facts.record);
  // A record not of this handler's type declines whatever the root test
  // says (no stream reads as type 0, which no handler has), so the answer
  // alone is known here. Naming the first check that declined takes the
  // root test as well.
  const bool typeMatches = facts.record.type == overlayKind;
  if (!typeMatches && detail == Detail::kAnswer) return TypeMismatchVerdict(facts.recordStatus);
  if (!folder.IsRoot()) return FolderVerdict::kNotSyncFolderRoot;
  if (!typeMatches) return TypeMismatchVerdict(facts.recordStatus);
  // The user name and the registry only for a root of the handler's type.
  if (detail == Detail::kVerdict) facts.userName = CurrentUserName();
  if (!IsCurrentUserName(facts.record.owner)) return FolderVerdict::kOwnerMismatch;
  if (!IsOverlayEnabled()) return FolderVerdict::kOverlaysOff;
  return FolderVerdict::kClaimed;
}

}  // namespace

FolderVerdict DecideFolderOverlay(const wchar_t* path, int32_t overlayKind, FolderFacts* facts) noexcept {
  return ReturnOnThrow(FolderVerdict::kOutOfMemory, [&] {
    FolderFacts own;
    return Decide(path, overlayKind, Detail::kVerdict, facts != nullptr ? *facts : own);
  });
}

bool FolderOverlayClaims(const wchar_t* path, int32_t overlayKind) noexcept {
  return ReturnOnThrow(false, [&] {
    FolderFacts facts;
    return Decide(path, overlayKind, Detail::kAnswer, facts) == FolderVerdict::kClaimed;
  });
}

const wchar_t* Describe(FolderVerdict verdict) { return TextOf(kFolderVerdictText, verdict).description; }

}  // namespace ssio
