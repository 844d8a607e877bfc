#include "fs/FolderHandle.h"

#include "fs/utilexternal.h"

namespace ssio {

FolderHandle::FolderHandle(const std::wstring& path) : FileHandle(path) {}

bool FolderHandle::Seek(uint64_t) { return false; }
bool FolderHandle::SetSize(uint64_t) { return false; }
uint64_t FolderHandle::GetSize() { return 0; }
bool FolderHandle::Open(int32_t, uint32_t, uint32_t) { return false; }
uint32_t FolderHandle::Read(void*, uint32_t) { return 0; }
bool FolderHandle::ReadAt(void*, uint32_t, uint64_t) { return false; }
uint32_t FolderHandle::Write(const void*, uint32_t) { return 0; }
bool FolderHandle::WriteAt(const void*, uint32_t, uint64_t) { return false; }
bool FolderHandle::Flush() { return false; }
bool FolderHandle::CopyFrom(const std::wstring&, int32_t) { return false; }

bool FolderHandle::Delete(bool recursive) {
  CriticalSectionLock lock(HandleLock());
  bool removed = recursive ? DeleteTree(Path()) : RemoveDirectoryW(Path().c_str()) != 0;
  CaptureError(removed ? NO_ERROR : GetLastError());
  return removed;
}

bool FolderHandle::Create() {
  CriticalSectionLock lock(HandleLock());
  // The appended backslash makes the folder itself part of the chain.
  if (CreateDirectories(Path() + L"\\")) return true;
  CaptureError(GetLastError());
  return false;
}

int32_t FolderHandle::GetKind() { return kHandleFolder; }

}  // namespace ssio
