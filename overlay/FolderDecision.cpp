#include "overlay/FolderDecision.h"

#include "fs/ReturnOnThrow.h"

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

FolderVerdict Decide(const wchar_t* path, int32_t overlayKind, FolderFacts& facts) {
  // An empty path names no item; probing it would read a record relative
  // to the current directory and test the drive root for ID.
  if (path == nullptr || path[0] == L'\0') return FolderVerdict::kNoPath;
  const std::wstring item(path);

  // The item itself is the candidate root. The record is read first, and
  // only then is the root tested: for an ordinary item that is one failed
  // stream open and one failed attribute query.
  facts.recordStatus = ProbeSyncFolderRecord(item, facts.record);
  if (!IsSyncFolderRoot(item)) return FolderVerdict::kNotSyncFolderRoot;
  if (facts.record.type != overlayKind) return TypeMismatchVerdict(facts.recordStatus);
  // The user name and the registry only for a root of the handler's type.
  facts.userName = CurrentUserName();
  if (facts.record.owner != facts.userName) return FolderVerdict::kOwnerMismatch;
  if (!IsOverlayEnabled()) return FolderVerdict::kOverlaysOff;
  return FolderVerdict::kClaimed;
}

}  // namespace

FolderVerdict DecideFolderOverlay(const wchar_t* path, int32_t overlayKind, FolderFacts* facts) noexcept {
  return ReturnOnThrow(FolderVerdict::kOutOfMemory, [&] {
    FolderFacts own;
    return Decide(path, overlayKind, facts != nullptr ? *facts : own);
  });
}

const wchar_t* Describe(FolderVerdict verdict) {
  switch (verdict) {
    case FolderVerdict::kClaimed: return L"sync folder root of this type, owned by the current user";
    case FolderVerdict::kNoPath: return L"no path";
    case FolderVerdict::kNotSyncFolderRoot: return L"not a sync folder root (no file .sync\\ID)";
    case FolderVerdict::kNoRecord: return L"sync folder root without a readable _TYPE record";
    case FolderVerdict::kRecordTooLarge: return L"_TYPE record over 64 KiB, not read";
    case FolderVerdict::kRecordMalformed: return L"_TYPE record is not a bencoded dictionary";
    case FolderVerdict::kTypeMismatch: return L"sync folder root of the other type";
    case FolderVerdict::kOwnerMismatch: return L"sync folder root of another user";
    case FolderVerdict::kOverlaysOff: return L"overlays switched off (EnableOverlay 0 or missing)";
    case FolderVerdict::kOutOfMemory: return L"out of memory";
  }
  return L"?";
}

}  // namespace ssio
