/*
 * Creates and removes a directory by its path, leaving whole trees and parent chains to
 * DirectoryTree.
 */
#include "fs/FolderHandle.h"

#include "fs/DirectoryTree.h"

namespace ssio {

FolderHandle::FolderHandle(const std::wstring& path) : PathOnlyHandle(path) {}

bool FolderHandle::Delete(bool recursive) {
  CriticalSectionLock lock(HandleLock());
  if (RefusesDestructiveOperation()) return false;
  // DeleteTree goes on past entries it cannot delete; what is left then makes the removal of the
  // folder itself fail, and that is the result seen here.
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
