#pragma once
// The handle on a named data stream. Its path is file path, backslash,
// stream name; the OS name it opens is file path, colon, stream name. The
// sync-folder probe reads the client's record <root>\.sync\ID:_TYPE so.
#include "fs/OpenableHandle.h"

namespace ssio {

class StreamHandle : public OpenableHandle {
 public:
  // The last component is the stream name, the rest the file path.
  explicit StreamHandle(const PathVector& path);
  ~StreamHandle() override;

  // Only in a writable mode.
  bool SetSize(uint64_t size) override;
  // Opens the stream by its own name for reading and asks its size: an
  // attribute query of file:stream is not documented to answer for the
  // stream rather than the file.
  uint64_t GetSize() override;
  // The stream name.
  std::wstring GetName() override;
  // Mode 9 places the position at the end; no read-only retry.
  bool Open(int32_t mode, uint32_t ignored, uint32_t extraFlags) override;
  void Close() override;
  bool IsOpen() override;
  uint32_t Read(void* buffer, uint32_t count) override;
  bool ReadAt(void* buffer, uint32_t count, uint64_t offset) override;
  // 0 unless open in a writable mode and count is not 0.
  uint32_t Write(const void* buffer, uint32_t count) override;
  bool WriteAt(const void* buffer, uint32_t count, uint64_t offset) override;
  // Deletes the stream, not its file (the argument is ignored).
  bool Delete(bool recursive) override;
  int32_t GetKind() override;

  // File path, colon, stream name.
  const std::wstring& OsName() const override { return m_openName; }

  const std::wstring& StreamName() const { return m_streamName; }
  const std::wstring& FilePath() const { return m_filePath; }
  const std::wstring& OpenName() const { return m_openName; }
  uint64_t Position() const;

 protected:
  // Every kind the factory knows: the content of a file, a stream, or of
  // an item that has none (false, as for an empty source).
  bool CopiesContentOf(int32_t sourceKind) const override;

 private:
  bool IsOpenWritable();
  // After a transfer of count bytes at the file pointer: the position
  // becomes position + count, and the file pointer too (it is there
  // already unless it was moved away); the error of that move, or 0.
  DWORD AdvancePosition(DWORD count);

  std::wstring m_streamName;
  std::wstring m_filePath;
  std::wstring m_openName;
  // The offset reached by sequential transfers; Seek and WriteAt move only
  // the file pointer, and the next Read or Write sets the file pointer back
  // to this position plus its count.
  uint64_t m_position = 0;
};

}  // namespace ssio
