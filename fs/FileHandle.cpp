/*
 * Works on a regular file through the one OS handle its base class keeps. Open picks the mode's
 * row with BeginOpen and leaves the opening to OpenOs; the data calls then use that handle, and
 * answer 0 or false while there is none. Failures are read back through LastError. Methods that
 * change or use the handle hold HandleLock for their whole length, and some call each other under
 * it.
 */
#include "fs/FileHandle.h"

#include "fs/FileInfo.h"
#include "fs/FilePointer.h"
#include "fs/TimeConversion.h"
#include "text/AssertStop.h"

namespace ssio {

FileHandle::FileHandle(const std::wstring& path) : OpenableHandle(path) {}

FileHandle::~FileHandle() = default;

bool FileHandle::SetSize(uint64_t size) {
  CriticalSectionLock lock(HandleLock());
  if (!HoldsOsHandle()) return false;
  return SetSizeOs(size) == NO_ERROR;
}

uint64_t FileHandle::GetModifiedTime() {
  CriticalSectionLock lock(HandleLock());
  // A new FileInfo for each call: its record is filled once, in the constructor, and would go
  // stale if kept.
  FileInfo info(Path());
  uint32_t seconds = 0;
  // An unfilled FileInfo holds time 0, before 1970: the conversion refuses.
  if (!FileTimeToUnixSeconds(info.Information().ftLastWriteTime, &seconds)) return 0;
  return seconds;
}

bool FileHandle::Open(int32_t mode, uint32_t /*ignored*/, uint32_t extraFlags) {
  CriticalSectionLock lock(HandleLock());
  const OpenModeRow* row = BeginOpen(mode);
  if (row == nullptr) return false;
  OpenOs(Path(), *row, extraFlags);

  if (mode != kOpenModeRead && LastError() == ERROR_ACCESS_DENIED) {
    // A read-only attribute refuses write access; the attribute stays
    // cleared whether or not the second attempt succeeds.
    DWORD attributes = GetFileAttributesW(Path().c_str());
    // A failed query gives all bits set, the read-only one included, so it has to be ruled out
    // first. If the attribute cannot be cleared there is no second attempt and the first error
    // stands.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) &&
        SetFileAttributesW(Path().c_str(), attributes & ~DWORD(FILE_ATTRIBUTE_READONLY)))
      OpenOs(Path(), *row, extraFlags);
  }

  if (LastError() != NO_ERROR) return false;
  // The pointer is placed once, at opening; a later Write goes to wherever it is by then.
  if (mode == kOpenModeAppend) MoveFilePointer(OsHandle(), 0, FILE_END);
  return true;
}

void FileHandle::Close() {
  CriticalSectionLock lock(HandleLock());
  SyncHandle::Close();
}

bool FileHandle::IsOpen() { return HoldsOsHandle(); }

uint32_t FileHandle::Read(void* buffer, uint32_t count) {
  CriticalSectionLock lock(HandleLock());
  if (!HoldsOsHandle()) return 0;
  // Cleared first so that a result of 0 can be told apart: at the end of the file ReadFile
  // succeeds with 0 bytes and the error stays NO_ERROR.
  SetLastErrorCode(NO_ERROR);
  DWORD got = 0;
  if (!ReadFile(OsHandle(), buffer, count, &got, nullptr)) SetLastErrorCode(GetLastError());
  return got;
}

bool FileHandle::ReadAt(void* buffer, uint32_t count, uint64_t offset) {
  CriticalSectionLock lock(HandleLock());
  if (!HoldsOsHandle()) return false;
  return ReadAtOs(buffer, count, offset) == NO_ERROR;
}

uint32_t FileHandle::Write(const void* buffer, uint32_t count) {
  CriticalSectionLock lock(HandleLock());
  if (!HoldsOsHandle()) return 0;
  SetLastErrorCode(NO_ERROR);
  // A short count is returned as it is; callers such as CopyFrom compare it with what they asked
  // for.
  DWORD wrote = 0;
  if (!WriteFile(OsHandle(), buffer, count, &wrote, nullptr)) SetLastErrorCode(GetLastError());
  return wrote;
}

bool FileHandle::WriteAt(const void* buffer, uint32_t count, uint64_t offset) {
  CriticalSectionLock lock(HandleLock());
  if (!HoldsOsHandle()) return false;
  return WriteAtOs(buffer, count, offset) == NO_ERROR;
}

bool FileHandle::Delete(bool /*recursive*/) {
  CriticalSectionLock lock(HandleLock());
  return DeleteNamed(Path());
}

bool FileHandle::Create() {
  CriticalSectionLock lock(HandleLock());
  if (HoldsOsHandle()) AssertStop("Handle", 397);
  // Open and Close take the lock again, so it must be one its owner can re-enter. Holding it
  // across both keeps other threads' locked calls off the briefly open handle.
  if (!Open(kOpenModeRewrite, 0, FILE_ATTRIBUTE_NORMAL)) return false;
  Close();
  return true;
}

int32_t FileHandle::GetKind() { return kHandleFile; }

const std::wstring& FileHandle::OsName() const { return Path(); }

// CopyFrom copies kHandleFile itself and asks here about the other kinds; false makes it give up
// before the target is touched.
bool FileHandle::CopiesContentOf(int32_t sourceKind) const { return sourceKind == kHandleStream; }

}  // namespace ssio
