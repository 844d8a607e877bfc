#pragma once
// The handle family: one abstract class over files, folders, symbolic links
// and named data streams, obtained only from MakeHandle under shared
// ownership. Every handle records the Win32 error of its last recording
// operation (0 = none) and serialises its operations on its own recursive
// lock. The log lock is always taken before a handle's lock, never after.
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "win/CriticalSection.h"
#include "fs/OpenMode.h"
#include "fs/PathVector.h"
#include "win/UniqueHandle.h"

namespace ssio {

enum HandleKind : int32_t {
  kHandleFile = 1,
  kHandleFolder = 2,
  kHandleLink = 3,
  kHandleFileAlias = 4,  // accepted by the factory; makes a file handle
  kHandleStream = 5,
};

class SyncHandle {
 public:
  virtual ~SyncHandle();
  SyncHandle(const SyncHandle&) = delete;
  SyncHandle& operator=(const SyncHandle&) = delete;

  // The operations in their fixed slot order.
  virtual bool Seek(uint64_t position) = 0;
  virtual bool SetSize(uint64_t size) = 0;
  // The text after the path's last backslash or forward slash.
  virtual std::wstring GetName();
  // Seconds since 1970-01-01 00:00 UTC; all bits set here.
  virtual uint64_t GetModifiedTime();
  virtual uint64_t GetSize();
  virtual bool Open(int32_t mode, uint32_t ignored, uint32_t extraFlags) = 0;
  // Back to the constructed state: closed, mode -1, last error 0.
  virtual void Close();
  virtual bool IsOpen() = 0;
  virtual uint32_t Read(void* buffer, uint32_t count) = 0;
  // True only when exactly count bytes were read.
  virtual bool ReadAt(void* buffer, uint32_t count, uint64_t offset) = 0;
  virtual uint32_t Write(const void* buffer, uint32_t count) = 0;
  // True only when exactly count bytes were written.
  virtual bool WriteAt(const void* buffer, uint32_t count, uint64_t offset) = 0;
  virtual bool Flush();
  virtual bool CopyFrom(const std::wstring& sourcePath, int32_t sourceKind) = 0;
  virtual bool Delete(bool recursive) = 0;
  virtual bool DeleteStreams();
  virtual bool Create();
  virtual bool IsDeletePending();
  virtual int32_t GetKind() = 0;

  // Never changes after construction, so it is read without the lock.
  const std::wstring& Path() const { return m_path; }
  uint32_t LastError() const;
  int32_t Mode() const;

 protected:
  // Copies path up to its first NUL.
  explicit SyncHandle(const std::wstring& path);

  CriticalSection& HandleLock() const { return m_lock; }

  // The OS handle changes only under the lock; HoldsOsHandle() may be read
  // without it.
  HANDLE OsHandle() const { return m_osHandle.Get(); }
  bool HoldsOsHandle() const { return m_open.load(std::memory_order_acquire); }
  void AdoptOsHandle(HANDLE handle);
  void CloseOsHandle();

  void SetMode(int32_t mode) { m_mode = mode; }
  void SetLastErrorCode(uint32_t error) { m_lastError = error; }
  // The error capture rule: the error of the operation that just ended
  // while the OS handle is closed, 0 while it is open.
  void CaptureError(DWORD operationError);
  // Whether the file under the open OS handle has been deleted by someone
  // else while this handle keeps it; false when closed.
  bool ProbeDeletePending();

  // The bodies the file and stream handles share. The caller holds the lock
  // and has made its own checks (open, writable mode) first.
  // Close, then set mode and find its row; null, with
  // ERROR_INVALID_PARAMETER recorded and nothing opened, outside the table.
  const OpenModeRow* BeginOpen(int32_t mode);
  // CreateFileW of name with row, then the error capture rule.
  void OpenOs(const std::wstring& name, const OpenModeRow& row, uint32_t extraFlags);
  // These record their outcome as the last error and return it; a short
  // read records ERROR_NOT_FOUND (1168), a short write ERROR_DISK_FULL (112).
  DWORD SeekOs(uint64_t position);
  DWORD SetSizeOs(uint64_t size);
  DWORD ReadAtOs(void* buffer, uint32_t count, uint64_t offset);
  DWORD WriteAtOs(const void* buffer, uint32_t count, uint64_t offset);
  bool FlushOs();
  // DeleteFileW of name, then the error capture rule.
  bool DeleteNamed(const std::wstring& name);
  // Whether SeekOs, ReadAtOs or WriteAtOs moved the file pointer since the
  // open or since it was last put back (a stream's Read and Write put it
  // back to their own position).
  bool PointerMoved() const { return m_pointerMoved; }
  void SetPointerMoved(bool moved) { m_pointerMoved = moved; }
  // A path written rooted without a drive ("\x") names x at the root of the
  // current drive, but renders as the relative "x", the rule PathVector
  // keeps for names. Such a handle refuses what would delete, empty or cut
  // the item (delete, delete tree, set size, a truncating open, a copy
  // onto it): it would land on x in the working folder, not on the item
  // named. True, with ERROR_BAD_PATHNAME recorded, for such a handle.
  bool RefusesDestructiveOperation();

 private:
  const std::wstring m_path;
  UniqueHandle m_osHandle;
  std::atomic<bool> m_open{false};
  int32_t m_mode = kClosedMode;
  uint32_t m_lastError = 0;
  bool m_pointerMoved = false;
  bool m_rootWithoutDrive = false;
  mutable CriticalSection m_lock;

  friend std::shared_ptr<SyncHandle> MakeHandle(const std::wstring& path, int32_t kind);
};

// A new handle of the class that fits kind: 1 and 4 a file, 2 a folder, 3 a
// symbolic link, 5 a named stream (path is file path, backslash, stream
// name). The path is normalised through a PathVector first. Any other kind
// is a programming error and stops the process. Empty when memory runs out.
std::shared_ptr<SyncHandle> MakeHandle(const std::wstring& path, int32_t kind);
std::shared_ptr<SyncHandle> MakeHandle(const PathVector& path, int32_t kind);

}  // namespace ssio
