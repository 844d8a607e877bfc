#pragma once
// The decision behind the Done overlay: is the item an existing regular
// file inside a sync folder whose record allows the overlay, for the
// current user, with overlays switched on? Written as the ordered list of
// its checks, shared by the Done handler and a support tool.
#include <string>
#include <vector>

#include "overlay/SyncFolderProbe.h"

namespace ssio {

// The check that declined, in the order the checks run, or kClaimed.
enum class DoneVerdict {
  kClaimed,
  kNotFound,          // the item cannot be queried (missing, no access, null)
  kFolder,            // the item is a directory
  kPathTooShort,      // under 5 UTF-16 units
  kOverlaysOff,       // EnableOverlay off or missing
  kPlaceholder,       // extension exactly "qvph"
  kNoSyncFolderRoot,  // no folder above the item holds .sync\ID
  kNoRecord,          // nearest root without a readable _TYPE (mode reads off)
  kRecordTooLarge,    // its _TYPE over kMaxRecordBytes, not read
  kRecordMalformed,   // its _TYPE not a bencoded dictionary
  kModeOff,           // "mode" 0 or missing
  kOwnerMismatch,     // "owner" is not the current user's logon name
  kGone,              // missing or a directory when checked again at the end
  kOutOfMemory,
};

struct DoneFacts {
  // The folders the upward search probed, nearest first, the root last.
  std::vector<std::wstring> candidates;
  std::wstring root;  // the nearest sync folder root, once searched
  RecordStatus recordStatus = RecordStatus::kNoStream;
  SyncFolderRecord record;
  std::wstring userName;  // only read once "mode" allowed it
};

// The nearest sync folder root above path, never path itself; empty when
// there is none (a root found as the empty path counts as none).
std::wstring FindSyncFolderRoot(const std::wstring& path);

// Names the first check, in their order, that declined.
DoneVerdict DecideDoneOverlay(const wchar_t* path, DoneFacts* facts = nullptr) noexcept;

// The Done handler's question: the same checks, stopped as soon as the
// answer is known. Declines that need no system call (a short path, a
// placeholder) come first; a declined ordinary item allocates nothing.
bool DoneOverlayClaims(const wchar_t* path) noexcept;

const wchar_t* Describe(DoneVerdict verdict);

}  // namespace ssio
