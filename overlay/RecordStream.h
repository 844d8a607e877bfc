#pragma once
// The _TYPE record read through the one OS handle its open gave, with no
// stream handle built: a root's record costs one create, its reads and one
// close. Where it is opened is the business of CheckedSyncFolder.
#include <cstddef>
#include <cstdint>

#include "overlay/SyncFolderLayout.h"
#include "win/UniqueHandle.h"

namespace ssio {

class RecordStream {
 public:
  // The record of a root that the caller holds (and may check further).
  explicit RecordStream(CheckedSyncFolder& folder) : m_handle(folder.OpenRecord()) {}
  // The record of root, below a real .sync only. Without a .sync that is
  // one failed attribute query.
  RecordStream(const wchar_t* root, size_t length);
  RecordStream(const RecordStream&) = delete;
  RecordStream& operator=(const RecordStream&) = delete;

  bool IsOpen() const { return m_handle.IsValid(); }
  // The next bytes, up to count; a short count is the end of the stream.
  uint32_t Read(void* buffer, uint32_t count);
  // The stream's whole size, from the open handle; 0 when it cannot be had.
  uint64_t Size();

 private:
  UniqueHandle m_handle;
};

}  // namespace ssio
