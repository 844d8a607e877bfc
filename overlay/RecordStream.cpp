#include "overlay/RecordStream.h"

#include <windows.h>

namespace ssio {

RecordStream::RecordStream(const wchar_t* root, size_t length) {
  CheckedSyncFolder folder;
  if (folder.Assign(root, length)) m_handle = folder.OpenRecord();
}

uint32_t RecordStream::Read(void* buffer, uint32_t count) {
  // A failed read may still report bytes; they count, as they would
  // through a stream handle.
  DWORD got = 0;
  ReadFile(m_handle.Get(), buffer, count, &got, nullptr);
  return got;
}

uint64_t RecordStream::Size() {
  LARGE_INTEGER bytes;
  if (!GetFileSizeEx(m_handle.Get(), &bytes)) return 0;
  return static_cast<uint64_t>(bytes.QuadPart);
}

}  // namespace ssio
