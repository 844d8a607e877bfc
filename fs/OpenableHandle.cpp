#include "fs/OpenableHandle.h"

#include "win/LastErrorKeeper.h"

namespace ssio {

OpenableHandle::OpenableHandle(const std::wstring& path) : SyncHandle(path) {}

bool OpenableHandle::Seek(uint64_t position) {
  CriticalSectionLock lock(HandleLock());
  if (!HoldsOsHandle()) return false;
  return SeekOs(position) == NO_ERROR;
}

uint64_t OpenableHandle::GetSize() {
  CriticalSectionLock lock(HandleLock());
  LastErrorKeeper keepError;
  // A file's size by its attributes, without opening it; a stream handle
  // answers by opening the stream instead.
  WIN32_FILE_ATTRIBUTE_DATA data;
  uint64_t size = 0;
  if (GetFileAttributesExW(OsName().c_str(), GetFileExInfoStandard, &data))
    size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  return size;
}

bool OpenableHandle::Flush() {
  CriticalSectionLock lock(HandleLock());
  return HoldsOsHandle() && FlushOs();
}

bool OpenableHandle::IsDeletePending() { return ProbeDeletePending(); }

}  // namespace ssio
