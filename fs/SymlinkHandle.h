#pragma once
// The handle on a symbolic link. Like a folder handle it never holds an OS
// handle; Write records the link target text, Create touches nothing, and
// Delete removes the link itself.
#include "fs/FileHandle.h"

namespace ssio {

class SymlinkHandle : public FileHandle {
 public:
  explicit SymlinkHandle(const std::wstring& path);

  bool Seek(uint64_t position) override;
  bool SetSize(uint64_t size) override;
  uint64_t GetSize() override;
  bool Open(int32_t mode, uint32_t ignored, uint32_t extraFlags) override;
  uint32_t Read(void* buffer, uint32_t count) override;
  bool ReadAt(void* buffer, uint32_t count, uint64_t offset) override;
  // buffer is a NUL-terminated wide string (or null), count is ignored: the
  // link target becomes that text. Returns its length in characters.
  uint32_t Write(const void* buffer, uint32_t count) override;
  bool WriteAt(const void* buffer, uint32_t count, uint64_t offset) override;
  bool Flush() override;
  bool CopyFrom(const std::wstring& sourcePath, int32_t sourceKind) override;
  bool Create() override;
  int32_t GetKind() override;

  std::wstring LinkTarget() const;

 private:
  std::wstring m_linkTarget;
};

}  // namespace ssio
