#pragma once
// The decision behind the read-write and read-only folder overlays: is the
// item itself the root of a sync folder of this handler's type, owned by
// the current user, with overlays switched on? Written as the ordered list
// of its checks, so the handlers and a support tool that explains a
// missing overlay run the very same code.
#include <cstdint>
#include <string>

#include "overlay/SyncFolderProbe.h"

namespace ssio {

// The check that declined, in the order the checks run, or kClaimed.
enum class FolderVerdict {
  kClaimed,
  kNoPath,             // null or empty: names no item
  kNotSyncFolderRoot,  // no file .sync\ID in the item
  kNoRecord,           // root without a readable _TYPE stream (type reads 0)
  kRecordTooLarge,     // _TYPE over kMaxRecordBytes, not read (type reads 0)
  kRecordMalformed,    // _TYPE not a bencoded dictionary (type reads 0)
  kTypeMismatch,       // "type" is not this handler's overlay kind
  kOwnerMismatch,      // "owner" is not the current user's logon name
  kOverlaysOff,        // EnableOverlay off or missing
  kOutOfMemory,
};

// What the checks saw, for a caller that explains the verdict.
struct FolderFacts {
  RecordStatus recordStatus = RecordStatus::kNoStream;
  SyncFolderRecord record;
  std::wstring userName;  // only read once the type has matched
};

// overlayKind: 2 read-write, 1 read-only. Probes the file system (and for
// a matching root the user name and the registry) on every call, and names
// the first check, in their order, that declined: for an item without a
// record that takes the root test as well as the record's probe.
FolderVerdict DecideFolderOverlay(const wchar_t* path, int32_t overlayKind, FolderFacts* facts = nullptr) noexcept;

// The handlers' question: the same checks, stopped as soon as the answer is
// known. An ordinary item costs one failed attribute query (of its .sync) and
// no allocation; a record of another type is declined without the root test.
bool FolderOverlayClaims(const wchar_t* path, int32_t overlayKind) noexcept;

// One line of English for a support tool or the overlay host.
const wchar_t* Describe(FolderVerdict verdict);

}  // namespace ssio
