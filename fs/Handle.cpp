/*
 * Supplies the base class's default answers and the shared bodies that derived handles run while
 * they hold the lock. An open goes through BeginOpen and then OpenOs, which adopts the OS handle
 * and records the outcome; later seeks, transfers and size changes act on that handle and leave
 * their Win32 code in m_lastError. Close brings the handle, mode, error and pointer flag back to
 * their starting values.
 */
#include "fs/Handle.h"

#include "fs/DeletePending.h"
#include "fs/FilePointer.h"

namespace ssio {

SyncHandle::SyncHandle(const std::wstring& path) : m_path(path.c_str()) {}

SyncHandle::~SyncHandle() = default;

std::wstring SyncHandle::GetName() {
  CriticalSectionLock lock(m_lock);
  // "C:\a\b.txt" gives "b.txt"; a path without a separator is returned whole, and one that ends in
  // a separator gives an empty name.
  size_t slash = m_path.find_last_of(L"\\/");
  if (slash == std::wstring::npos) return m_path;
  return m_path.substr(slash + 1);
}

uint64_t SyncHandle::GetModifiedTime() { return UINT64_MAX; }

uint64_t SyncHandle::GetSize() { return 0; }

void SyncHandle::Close() {
  CriticalSectionLock lock(m_lock);
  CloseOsHandle();
  m_mode = kClosedMode;
  m_lastError = 0;
  m_pointerMoved = false;
}

bool SyncHandle::Flush() { return false; }

bool SyncHandle::DeleteStreams() { return false; }

bool SyncHandle::Create() { return false; }

bool SyncHandle::IsDeletePending() { return false; }

uint32_t SyncHandle::LastError() const {
  CriticalSectionLock lock(m_lock);
  return m_lastError;
}

int32_t SyncHandle::Mode() const {
  CriticalSectionLock lock(m_lock);
  return m_mode;
}

void SyncHandle::AdoptOsHandle(HANDLE handle) {
  m_osHandle.Reset(handle);
  // The flag is published after the handle is stored, so a reader that sees true without the lock
  // does not run ahead of the store.
  m_open.store(m_osHandle.IsValid(), std::memory_order_release);
}

void SyncHandle::CloseOsHandle() {
  // Cleared before the handle is released, the reverse of the order in AdoptOsHandle, so that the
  // flag does not still say open once the handle is gone.
  m_open.store(false, std::memory_order_release);
  m_osHandle.Reset();
}

void SyncHandle::CaptureError(DWORD operationError) {
  CriticalSectionLock lock(m_lock);
  // An open handle wins over the error passed in: a DeleteNamed that fails while the handle is
  // open records 0, and only its return value tells of the failure.
  m_lastError = m_osHandle.IsValid() ? 0 : operationError;
}

bool SyncHandle::ProbeDeletePending() {
  CriticalSectionLock lock(m_lock);
  if (!m_osHandle.IsValid()) return false;
  return QueryDeletePending(m_osHandle.Get());
}

bool SyncHandle::RefusesDestructiveOperation() {
  if (!m_rootWithoutDrive) return false;
  SetLastErrorCode(ERROR_BAD_PATHNAME);
  return true;
}

const OpenModeRow* SyncHandle::BeginOpen(int32_t mode) {
  // Close is virtual, so a derived class resets its own state here too. It also zeroes the last
  // error, so it has to run before any error of this open is recorded.
  Close();
  // Set before the lookup and the open, so Mode() can name a mode whose open was refused or
  // failed.
  SetMode(mode);
  const OpenModeRow* row = FindOpenMode(mode);
  if (row == nullptr) {
    SetLastErrorCode(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  bool truncates = row->disposition == CREATE_ALWAYS || row->disposition == TRUNCATE_EXISTING;
  if (truncates && RefusesDestructiveOperation()) return nullptr;
  return row;
}

void SyncHandle::OpenOs(const std::wstring& name, const OpenModeRow& row, uint32_t extraFlags) {
  HANDLE handle = CreateFileW(name.c_str(), row.access, kOpenShareMode, nullptr, row.disposition,
                              row.flags | extraFlags, nullptr);
  // Read at once, before another call can change it, and only on failure: CreateFileW also sets
  // ERROR_ALREADY_EXISTS on success when OPEN_ALWAYS or CREATE_ALWAYS finds the file.
  DWORD error = handle == INVALID_HANDLE_VALUE ? GetLastError() : NO_ERROR;
  AdoptOsHandle(handle);
  CaptureError(error);
}

DWORD SyncHandle::SeekOs(uint64_t position) {
  // Set before the move, so a failed move also counts as a pointer that needs putting back.
  m_pointerMoved = true;
  DWORD error = MoveFilePointer(OsHandle(), static_cast<int64_t>(position), FILE_BEGIN);
  SetLastErrorCode(error);
  return error;
}

DWORD SyncHandle::SetSizeOs(uint64_t size) {
  if (RefusesDestructiveOperation()) return ERROR_BAD_PATHNAME;
  FILE_END_OF_FILE_INFO end;
  end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
  DWORD error = NO_ERROR;
  // Takes the new end from the structure, not from the file pointer, so m_pointerMoved stays as it
  // was.
  if (!SetFileInformationByHandle(OsHandle(), FileEndOfFileInfo, &end, sizeof end)) error = GetLastError();
  SetLastErrorCode(error);
  return error;
}

DWORD SyncHandle::ReadAtOs(void* buffer, uint32_t count, uint64_t offset) {
  m_pointerMoved = true;
  DWORD error = MoveFilePointer(OsHandle(), static_cast<int64_t>(offset), FILE_BEGIN);
  if (error == NO_ERROR) {
    DWORD got = 0;
    // ReadFile succeeds with fewer bytes at the end of a file: 100 bytes asked at offset 950 of a
    // 1000-byte file give 50, which becomes ERROR_NOT_FOUND.
    if (!ReadFile(OsHandle(), buffer, count, &got, nullptr))
      error = GetLastError();
    else if (got < count)
      error = ERROR_NOT_FOUND;
  }
  SetLastErrorCode(error);
  return error;
}

DWORD SyncHandle::WriteAtOs(const void* buffer, uint32_t count, uint64_t offset) {
  m_pointerMoved = true;
  DWORD error = MoveFilePointer(OsHandle(), static_cast<int64_t>(offset), FILE_BEGIN);
  if (error == NO_ERROR) {
    DWORD wrote = 0;
    if (!WriteFile(OsHandle(), buffer, count, &wrote, nullptr))
      error = GetLastError();  // a failure that leaves no error counts as success
    else if (wrote < count)
      error = ERROR_DISK_FULL;
  }
  SetLastErrorCode(error);
  return error;
}

bool SyncHandle::FlushOs() { return FlushFileBuffers(OsHandle()) != 0; }

bool SyncHandle::DeleteNamed(const std::wstring& name) {
  if (RefusesDestructiveOperation()) return false;
  bool deleted = DeleteFileW(name.c_str()) != 0;
  CaptureError(deleted ? NO_ERROR : GetLastError());
  return deleted;
}

}  // namespace ssio
