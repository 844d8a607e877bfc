#pragma once
// What the file and stream handles share: the same operations on the OS
// handle, or on the one name each of them opens (the path for a file; file
// path, colon, stream name for a stream). Folder and link handles inherit
// it through FileHandle and give their own fixed answers.
#include "fs/Handle.h"

namespace ssio {

class OpenableHandle : public SyncHandle {
 public:
  bool Seek(uint64_t position) override;
  // The size of what OsName() names, open or not; 0 when it cannot be read.
  // The last error is not touched.
  uint64_t GetSize() override;
  bool Flush() override;
  // Kind 1 copies a whole file onto this item (CopyFileW). A kind that
  // CopiesContentOf accepts reads that item's content into this one: the
  // source is opened and read before this item is emptied, so a missing
  // source leaves it as it was, and a copy onto itself changes nothing and
  // reports true.
  bool CopyFrom(const std::wstring& sourcePath, int32_t sourceKind) override;
  bool IsDeletePending() override;

  // The name that CreateFileW opens for this handle.
  virtual const std::wstring& OsName() const = 0;

 protected:
  explicit OpenableHandle(const std::wstring& path);

  virtual bool CopiesContentOf(int32_t sourceKind) const = 0;
};

}  // namespace ssio
