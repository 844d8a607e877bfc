#pragma once
// What the file handles learn about an item by its path: the information
// record (last-write time) and the list of its named data streams.
#include <windows.h>

#include <string>
#include <vector>

#include "fs/StreamInformation.h"

namespace ssio {

class FileInfo {
 public:
  // Fills the information at once; it is not refreshed afterwards.
  explicit FileInfo(const std::wstring& path);
  FileInfo(const FileInfo&) = delete;
  FileInfo& operator=(const FileInfo&) = delete;

  // False when the item cannot be opened, or when its name on disk differs
  // from the requested name (even only in letter case: it counts as
  // missing); the information then stays zero.
  bool Fill();
  // Replaces the stream list; false (and an empty list) when the streams
  // cannot be listed.
  bool EnumerateStreams();

  const std::wstring& Path() const { return m_path; }
  const std::vector<StreamEntry>& Streams() const { return m_streams; }
  const BY_HANDLE_FILE_INFORMATION& Information() const { return m_information; }

 private:
  std::wstring m_path;
  std::vector<StreamEntry> m_streams;
  BY_HANDLE_FILE_INFORMATION m_information;
};

// The text after the last backslash or forward slash of path.
std::wstring LastPathComponent(const std::wstring& path);

// The final path of an open handle as GetFinalPathNameByHandleW gives it
// (flags 0); empty when it cannot be read.
std::wstring FinalPathOf(HANDLE file);

}  // namespace ssio
