// DeleteStreams of file handles (folders and links inherit it).
#include "fs/FileHandle.h"
#include "fs/FileInfo.h"

namespace ssio {

bool FileHandle::DeleteStreams() {
  CriticalSectionLock lock(HandleLock());
  if (RefusesDestructiveOperation()) return false;
  FileInfo info(Path());
  // A file whose streams cannot be listed counts as having none.
  if (!info.EnumerateStreams()) return true;
  bool allDeleted = true;
  for (const StreamEntry& entry : info.Streams()) {
    std::shared_ptr<SyncHandle> stream = MakeHandle(Path() + L"\\" + entry.name, kHandleStream);
    if (!stream || !stream->Delete(false)) allDeleted = false;
  }
  return allDeleted;
}

}  // namespace ssio
