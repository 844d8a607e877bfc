#pragma once
// The handle on a regular file; the diagnostic log writes through one.
// Folder and link handles derive from it through PathOnlyHandle.
#include "fs/OpenableHandle.h"

namespace ssio {

class FileHandle : public OpenableHandle {
 public:
  explicit FileHandle(const std::wstring& path);
  ~FileHandle() override;

  // Sets the end of file; the file pointer stays where it is.
  bool SetSize(uint64_t size) override;
  // The last-write time; 0 when it cannot be read or converted.
  uint64_t GetModifiedTime() override;
  // Clears a read-only attribute that refuses any mode but 0, then retries;
  // mode 9 places the file pointer at the end.
  bool Open(int32_t mode, uint32_t ignored, uint32_t extraFlags) override;
  void Close() override;
  // Reads the OS handle without the lock.
  bool IsOpen() override;
  uint32_t Read(void* buffer, uint32_t count) override;
  // A short read records ERROR_NOT_FOUND (1168).
  bool ReadAt(void* buffer, uint32_t count, uint64_t offset) override;
  uint32_t Write(const void* buffer, uint32_t count) override;
  // A short write records ERROR_DISK_FULL (112).
  bool WriteAt(const void* buffer, uint32_t count, uint64_t offset) override;
  // Deletes the file (the argument is ignored).
  bool Delete(bool recursive) override;
  // Deletes every named stream of the item.
  bool DeleteStreams() override;
  // Creates the file, truncating an existing one; the handle must be closed.
  bool Create() override;
  int32_t GetKind() override;

  // The path.
  const std::wstring& OsName() const override;

 protected:
  // Kind 5: the content of a stream.
  bool CopiesContentOf(int32_t sourceKind) const override;
};

}  // namespace ssio
