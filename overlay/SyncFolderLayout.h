#pragma once
// What the sync client leaves at every sync folder root: a folder .sync
// holding the file ID, whose named stream _TYPE holds the bencoded record.
// Spelled once here, with the one type through which the folder probe and
// the Done search look at it: a candidate root's .sync checked by its own
// attributes, and the record opened by path below it.
#include <cstddef>

#include "overlay/StackPath.h"
#include "win/UniqueHandle.h"

namespace ssio {

// After a root path: the metadata folder, the file in it, and its stream as
// the operating system names it.
inline constexpr wchar_t kSyncFolderSuffix[] = L"\\.sync";
inline constexpr wchar_t kIdSuffix[] = L"\\.sync\\ID";
inline constexpr wchar_t kRecordSuffix[] = L"\\.sync\\ID:_TYPE";
inline constexpr size_t kSyncFolderSuffixChars = sizeof kSyncFolderSuffix / sizeof(wchar_t) - 1;
inline constexpr size_t kIdSuffixChars = sizeof kIdSuffix / sizeof(wchar_t) - 1;
inline constexpr size_t kRecordSuffixChars = sizeof kRecordSuffix / sizeof(wchar_t) - 1;

// The name a stream handle of root\.sync\ID\_TYPE opens: that path
// normalised as a PathVector does, then file path, colon, stream name. For a
// root without doubled, leading or trailing backslashes that is root +
// "\.sync\ID:_TYPE", put together on the stack; other forms are rendered by
// the handle factory itself. False when memory runs out.
bool RecordStreamName(const wchar_t* root, size_t length, StackPath& name);

// A candidate root with "\.sync\ID:_TYPE" behind it, written once; the .sync
// and ID checks read the same text cut short. Each check is one attribute
// query and is asked at most once per root. Up to MAX_PATH nothing is
// allocated.
class CheckedSyncFolder {
 public:
  CheckedSyncFolder() = default;
  CheckedSyncFolder(const CheckedSyncFolder&) = delete;
  CheckedSyncFolder& operator=(const CheckedSyncFolder&) = delete;

  // The first length units of path as the root. False when memory runs out.
  bool Assign(const wchar_t* path, size_t length) noexcept;
  // Moves the root to its first length units (a folder above it), as the
  // upward search does; the checks are asked again there.
  void CutRoot(size_t length) noexcept;
  size_t RootLength() const { return m_rootLength; }
  // The root followed by "\.sync\ID:_TYPE".
  const wchar_t* Path() const { return m_path.c_str(); }

  // root\.sync is a real folder: a directory, not a reparse point. Asked by
  // name, which shows a link on .sync itself (Wine shows a linked folder as
  // 0x410) and looks nothing up through it.
  bool HasSyncFolder() noexcept;
  // root\.sync\ID exists and is neither a directory nor a reparse point;
  // asked only below a real .sync.
  bool HasIdFile() noexcept;
  // Both: root is a sync folder root.
  bool IsRoot() noexcept { return HasSyncFolder() && HasIdFile(); }

  // The record stream opened for reading by path, below a real .sync only
  // (none otherwise). FILE_FLAG_OPEN_REPARSE_POINT: a link in place of ID is
  // opened itself, never followed.
  UniqueHandle OpenRecord() noexcept;

 private:
  enum class Check : unsigned char { kUnknown, kYes, kNo };
  // The attributes of root + the first chars units of the suffix.
  DWORD AttributesOf(size_t chars) noexcept;

  StackPath m_path;  // root + kRecordSuffix
  size_t m_rootLength = 0;
  Check m_sync = Check::kUnknown;
  Check m_id = Check::kUnknown;
};

}  // namespace ssio
