#include "overlay/DoneDecision.h"

#include <windows.h>

#include <cwchar>

#include "fs/ReturnOnThrow.h"
#include "overlay/RootCandidates.h"

namespace ssio {
namespace {

// Shorter paths are never claimed (C:\a and the like).
constexpr size_t kMinPathChars = 5;

bool IsExistingFile(const wchar_t* path) {
  DWORD attributes = GetFileAttributesW(path);
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The sync client's placeholder files end in exactly ".qvph" (case
// matters); a folder of that name does not make its content placeholders.
bool IsPlaceholder(const wchar_t* path, size_t length) {
  for (size_t i = length; i > 0; --i) {
    wchar_t c = path[i - 1];
    if (c == L'\\') return false;
    if (c == L'.') return length - i == 4 && wcsncmp(path + i, L"qvph", 4) == 0;
  }
  return false;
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

DoneVerdict Decide(const wchar_t* path, DoneFacts& facts) {
  if (path == nullptr) return DoneVerdict::kNotFound;
  // Folders, missing items and short paths cost one attribute query and
  // never reach the registry.
  DWORD attributes = GetFileAttributesW(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return DoneVerdict::kNotFound;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return DoneVerdict::kFolder;
  size_t length = wcslen(path);
  if (length < kMinPathChars) return DoneVerdict::kPathTooShort;
  // The switch before the search: switched off, no folder is probed.
  if (!IsOverlayEnabled()) return DoneVerdict::kOverlaysOff;
  if (IsPlaceholder(path, length)) return DoneVerdict::kPlaceholder;

  facts.root = FindSyncFolderRoot(std::wstring(path, length));
  if (facts.root.empty()) return DoneVerdict::kNoSyncFolderRoot;
  // The nearest root decides, even when an outer one would allow it. Its
  // "type" is not looked at: read-only and read-write folders alike.
  facts.recordStatus = ProbeSyncFolderRecord(facts.root, facts.record);
  if (!facts.record.mode) return ModeOffVerdict(facts.recordStatus);
  facts.userName = CurrentUserName();
  if (facts.record.owner != facts.userName) return DoneVerdict::kOwnerMismatch;
  // Asked again: the file may have gone while the folders were probed.
  if (!IsExistingFile(path)) return DoneVerdict::kGone;
  return DoneVerdict::kClaimed;
}

}  // namespace

std::wstring FindSyncFolderRoot(const std::wstring& path) {
  RootCandidates candidates(path);
  while (candidates.Next()) {
    // One attribute query a level.
    if (IsSyncFolderIdFile(candidates.IdPath())) return path.substr(0, candidates.Length());
  }
  return std::wstring();
}

DoneVerdict DecideDoneOverlay(const wchar_t* path, DoneFacts* facts) noexcept {
  return ReturnOnThrow(DoneVerdict::kOutOfMemory, [&] {
    DoneFacts own;
    return Decide(path, facts != nullptr ? *facts : own);
  });
}

const wchar_t* Describe(DoneVerdict verdict) {
  switch (verdict) {
    case DoneVerdict::kClaimed: return L"file in a sync folder of the current user with Done marks on";
    case DoneVerdict::kNotFound: return L"cannot be queried (missing or no access)";
    case DoneVerdict::kFolder: return L"a folder";
    case DoneVerdict::kPathTooShort: return L"path under 5 characters";
    case DoneVerdict::kOverlaysOff: return L"overlays switched off (EnableOverlay 0 or missing)";
    case DoneVerdict::kPlaceholder: return L"placeholder file (.qvph)";
    case DoneVerdict::kNoSyncFolderRoot: return L"not inside a sync folder";
    case DoneVerdict::kNoRecord: return L"its sync folder has no readable _TYPE record";
    case DoneVerdict::kRecordTooLarge: return L"its sync folder's _TYPE record is over 64 KiB, not read";
    case DoneVerdict::kRecordMalformed: return L"its sync folder's _TYPE record is not a bencoded dictionary";
    case DoneVerdict::kModeOff: return L"its sync folder has Done marks off (\"mode\" 0 or missing)";
    case DoneVerdict::kOwnerMismatch: return L"its sync folder belongs to another user";
    case DoneVerdict::kGone: return L"gone or a folder when checked again";
    case DoneVerdict::kOutOfMemory: return L"out of memory";
  }
  return L"?";
}

}  // namespace ssio
