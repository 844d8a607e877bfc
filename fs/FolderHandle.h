#pragma once
// The handle on a directory. It never holds an OS handle: the data
// operations give fixed answers, and it can only be created, deleted, asked
// for its last-write time and stripped of its named streams.
#include "fs/FileHandle.h"

namespace ssio {

class FolderHandle : public FileHandle {
 public:
  explicit FolderHandle(const std::wstring& path);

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
  // recursive: the folder with everything in it (junctions inside are
  // removed, never entered); otherwise only an empty folder.
  bool Delete(bool recursive) override;
  // The folder and every missing parent; existing ones are fine.
  bool Create() override;
  int32_t GetKind() override;
};

}  // namespace ssio
