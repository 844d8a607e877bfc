#pragma once
// What the sync client leaves on disk and in the registry, as the overlay
// decisions read it: a sync folder root is a folder F with a file
// F\.sync\ID, whose stream _TYPE holds a bencoded record {type, mode, owner}.
// Nothing here is cached: Explorer expects a folder made or removed a moment
// ago to show its new state on the next query.
#include <cstddef>
#include <cstdint>
#include <string>

namespace ssio {

// The decoded _TYPE record, with the defaults that stand for anything
// missing or of the wrong bencode type.
struct SyncFolderRecord {
  int32_t type = 0;    // 1 read-only folder, 2 read-write folder
  bool mode = false;   // files inside may get the Done overlay
  std::wstring owner;  // the Windows user the overlays are for
};

// A _TYPE stream larger than this is declined after its first kilobyte,
// without a buffer for the rest: the client writes a few dozen bytes, and a
// stream someone made huge must not make Explorer allocate and parse it for
// every item it shows.
constexpr uint64_t kMaxRecordBytes = 64 * 1024;

// How reading a record went; all but kNoStream have assigned every field.
enum class RecordStatus {
  kRead,        // a bencoded dictionary (unknown keys, later bytes ignored)
  kMalformed,   // not a dictionary: every field its default
  kTooLarge,    // over kMaxRecordBytes, not parsed: every field its default
  kNoMemory,    // no buffer for it: every field its default
  kNoStream,    // the stream could not be opened: record untouched
};

class CheckedSyncFolder;

// True when path\.sync is a real folder and ID in it exists and is not a
// directory; a .sync or an ID that is a reparse point (a link, maybe to a
// share that Windows would connect to) makes no root, and nothing is looked
// up through it. The folder at path may itself be reached through links.
// An ordinary folder costs one attribute query. The form with a length
// needs no heap for a path up to MAX_PATH.
bool IsSyncFolderRoot(const std::wstring& path);
bool IsSyncFolderRoot(const wchar_t* path, size_t length);

// Reads root\.sync\ID:_TYPE into record (see RecordStatus), below a real
// .sync only. Without a .sync that is one failed attribute query and
// nothing allocated (root up to MAX_PATH); a record is read whole through
// the one OS handle.
RecordStatus ProbeSyncFolderRecord(const std::wstring& root, SyncFolderRecord& record);
RecordStatus ProbeSyncFolderRecord(const wchar_t* root, size_t length, SyncFolderRecord& record);
// The same for a root the caller holds, whose .sync check it shares.
RecordStatus ProbeSyncFolderRecord(CheckedSyncFolder& folder, SyncFolderRecord& record);
// True when the stream could be opened; then every field is assigned.
bool ReadSyncFolderRecord(const std::wstring& root, SyncFolderRecord& record);

// The calling thread's logon name; empty when it cannot be had.
std::wstring CurrentUserName();
// Whether name is that logon name (the same code units), without a copy of
// it on the heap.
bool IsCurrentUserName(const std::wstring& name);

// The overlay switch's value name under the settings key: its one spelling.
inline constexpr wchar_t kEnableOverlayValue[] = L"EnableOverlay";

// EnableOverlay under HKEY_CURRENT_USER\Software\Veltaro\Sync: its first
// four bytes as a number, on when not 0, whatever the value's type. Off
// when the key or the value is missing.
bool IsOverlayEnabled();

}  // namespace ssio
