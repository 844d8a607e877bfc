#pragma once
// The base of the folder and link handles: they never hold an OS handle, so
// every data operation gives a fixed answer; what they do is done on the
// path (FileHandle's last-write time, stream deletion and delete-pending
// probe, plus each class's own Delete and Create).
#include "fs/FileHandle.h"

namespace ssio {

class PathOnlyHandle : public FileHandle {
 public:
  // false or 0, no lock taken, nothing recorded.
  bool Seek(uint64_t position) override;
  bool SetSize(uint64_t size) override;
  uint64_t GetSize() override;
  bool Open(int32_t mode, uint32_t ignored, uint32_t extraFlags) override;
  uint32_t Read(void* buffer, uint32_t count) override;
  bool ReadAt(void* buffer, uint32_t count, uint64_t offset) override;
  uint32_t Write(const void* buffer, uint32_t count) override;
  bool WriteAt(const void* buffer, uint32_t count, uint64_t offset) override;
  bool Flush() override;
  bool CopyFrom(const std::wstring& sourcePath, int32_t sourceKind) override;

 protected:
  explicit PathOnlyHandle(const std::wstring& path);
};

}  // namespace ssio
