#pragma once
// The folders above an item, nearest first, as the Done decision probes
// them for a sync folder root: every prefix of the path that ends before a
// backslash, down to the empty one. For C:\S\docs\a.txt that is C:\S\docs,
// C:\S and C:; for \\server\share\f.txt it is \\server\share, \\server, a
// single backslash and the empty text.
#include <cstddef>
#include <string>

namespace ssio {

class RootCandidates {
 public:
  explicit RootCandidates(const std::wstring& path);
  RootCandidates(const RootCandidates&) = delete;
  RootCandidates& operator=(const RootCandidates&) = delete;

  // Moves to the next candidate; false when there is none left.
  bool Next();
  // The current candidate is the path's first Length() units.
  size_t Length() const { return m_length; }
  // The current candidate followed by "\.sync\ID", NUL-terminated.
  const wchar_t* IdPath() const { return m_probe.c_str(); }

 private:
  const std::wstring& m_path;
  // The path with room behind it; each candidate overwrites its tail with
  // "\.sync\ID", so a path of n units costs O(n) in all, not O(n) a level.
  std::wstring m_probe;
  size_t m_length;
  bool m_done = false;
};

}  // namespace ssio
