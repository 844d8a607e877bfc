#pragma once
// The folders above an item, nearest first, as the Done decision probes
// them for a sync folder root: every prefix of the path that ends before a
// backslash, down to the root of its volume and no further. For
// C:\S\docs\a.txt that is C:\S\docs, C:\S and C:; for
// \\server\share\dir\f.txt it is \\server\share\dir and \\server\share.
// Above a share there is nothing that could be a root: probing \\server
// would ask the server for a share named .sync, and a lone backslash would
// make \\.sync\ID, a lookup of a host named .sync, for every file shown.
// The empty prefix is never a candidate (a root found there counts as none).
// The same holds for every spelling of these forms (\\?\UNC\, \??\, slashes,
// GLOBALROOT): where the root ends is read by fs/PathForm.
#include <cstddef>
#include <string>

#include "overlay/SyncFolderLayout.h"

namespace ssio {

class RootCandidates {
 public:
  // path must outlive the walk. Up to MAX_PATH units nothing is allocated.
  RootCandidates(const wchar_t* path, size_t length);
  explicit RootCandidates(const std::wstring& path) : RootCandidates(path.data(), path.size()) {}
  RootCandidates(const RootCandidates&) = delete;
  RootCandidates& operator=(const RootCandidates&) = delete;

  // Moves to the next candidate; false when there is none left, or when
  // memory for a path longer than MAX_PATH ran out (see OutOfMemory).
  bool Next();
  // The current candidate is the path's first Length() units.
  size_t Length() const { return m_length; }
  // The current candidate, its .sync to be checked.
  CheckedSyncFolder& Folder() { return m_folder; }
  bool OutOfMemory() const { return m_outOfMemory; }

 private:
  const wchar_t* m_path;
  // The shortest candidate: where the form reader puts the end of the
  // volume root (the drive, the share, the device), at least 1.
  size_t m_floor;
  // The path copied once with room behind it; each candidate overwrites its
  // tail with the record's suffix, so a path of n units costs O(n) in all,
  // not O(n) a level.
  CheckedSyncFolder m_folder;
  size_t m_length;
  bool m_outOfMemory = false;
};

}  // namespace ssio
