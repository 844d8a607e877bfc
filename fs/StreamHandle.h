#pragma once
// The handle on a named data stream. Its path is file path, backslash,
// stream name; the OS name it opens is file path, colon, stream name. The
// sync-folder probe reads the client's record <root>\.sync\ID:_TYPE so.
#include "fs/Handle.h"

namespace ssio {

class StreamHandle : public SyncHandle {
 public:
  // The last component is the stream name, the rest the file path.
  explicit StreamHandle(const PathVector& path);
  ~StreamHandle() override;

  bool Seek(uint64_t position) override;
  // Only in a writable mode.
  bool SetSize(uint64_t size) override;
  // The stream name.
  std::wstring GetName() override;
  // Opens the stream apart from this handle's own OS handle; 0 when it
  // cannot be opened.
  uint64_t GetSize() override;
  // Mode 9 places the position at the end; no read-only retry.
  bool Open(int32_t mode, uint32_t ignored, uint32_t extraFlags) override;
  void Close() override;
  bool IsOpen() override;
  uint32_t Read(void* buffer, uint32_t count) override;
  bool ReadAt(void* buffer, uint32_t count, uint64_t offset) override;
  // 0 unless open in a writable mode and count is not 0.
  uint32_t Write(const void* buffer, uint32_t count) override;
  bool WriteAt(const void* buffer, uint32_t count, uint64_t offset) override;
  bool Flush() override;
  // Kind 1: a file's content becomes the stream's; others: another stream's.
  bool CopyFrom(const std::wstring& sourcePath, int32_t sourceKind) override;
  // Deletes the stream, not its file (the argument is ignored).
  bool Delete(bool recursive) override;
  bool IsDeletePending() override;
  int32_t GetKind() override;

  const std::wstring& StreamName() const { return m_streamName; }
  const std::wstring& FilePath() const { return m_filePath; }
  // File path, colon, stream name.
  std::wstring OpenName() const;
  uint64_t Position() const;

 private:
  bool IsOpenWritable();

  std::wstring m_streamName;
  std::wstring m_filePath;
  // The offset reached by sequential transfers; Seek and WriteAt move only
  // the file pointer, and the next Read or Write sets the file pointer back
  // to this position plus its count.
  uint64_t m_position = 0;
};

}  // namespace ssio
