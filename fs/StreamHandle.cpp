#include "fs/StreamHandle.h"

#include "fs/FilePointer.h"

namespace ssio {

StreamHandle::StreamHandle(const PathVector& path) : SyncHandle(path.ToString()) {
  CriticalSectionLock lock(HandleLock());
  if (path.empty()) return;
  m_streamName = path.back();
  PathVector file(path);
  file.pop_back();
  m_filePath = file.ToString();
}

StreamHandle::~StreamHandle() = default;

std::wstring StreamHandle::OpenName() const { return m_filePath + L":" + m_streamName; }

uint64_t StreamHandle::Position() const {
  CriticalSectionLock lock(HandleLock());
  return m_position;
}

bool StreamHandle::IsOpenWritable() { return HoldsOsHandle() && IsWritableMode(Mode()); }

bool StreamHandle::Seek(uint64_t position) {
  CriticalSectionLock lock(HandleLock());
  if (!HoldsOsHandle()) return false;
  return SeekOs(position) == NO_ERROR;
}

bool StreamHandle::SetSize(uint64_t size) {
  CriticalSectionLock lock(HandleLock());
  if (!IsOpenWritable()) return false;
  return SetSizeOs(size) == NO_ERROR;
}

std::wstring StreamHandle::GetName() {
  CriticalSectionLock lock(HandleLock());
  return m_streamName;
}

uint64_t StreamHandle::GetSize() {
  CriticalSectionLock lock(HandleLock());
  LastErrorKeeper keepError;
  const OpenModeRow* row = FindOpenMode(kOpenModeRecord);
  UniqueHandle stream(CreateFileW(OpenName().c_str(), row->access, kOpenShareMode, nullptr, row->disposition,
                                  row->flags, nullptr));
  uint64_t size = 0;
  LARGE_INTEGER bytes;
  // The whole 64-bit size: a low half alone would report a 4 GiB stream as
  // empty and make CopyFrom copy a fraction of it.
  if (stream && GetFileSizeEx(stream.Get(), &bytes)) size = static_cast<uint64_t>(bytes.QuadPart);
  return size;
}

bool StreamHandle::Open(int32_t mode, uint32_t /*ignored*/, uint32_t extraFlags) {
  CriticalSectionLock lock(HandleLock());
  const OpenModeRow* row = BeginOpen(mode);
  if (row == nullptr) return false;
  OpenOs(OpenName(), *row, extraFlags);
  if (LastError() != NO_ERROR) return false;
  if (mode == kOpenModeAppend) {
    // The whole 64-bit end, so appending to a stream of 4 GiB or more does
    // not overwrite its start.
    uint64_t end = 0;
    if (MoveFilePointer(OsHandle(), 0, FILE_END, &end) == NO_ERROR) m_position = end;
  }
  return true;
}

void StreamHandle::Close() {
  CriticalSectionLock lock(HandleLock());
  m_position = 0;
  SyncHandle::Close();
}

bool StreamHandle::IsOpen() {
  CriticalSectionLock lock(HandleLock());
  return HoldsOsHandle();
}

uint32_t StreamHandle::Read(void* buffer, uint32_t count) {
  CriticalSectionLock lock(HandleLock());
  if (!HoldsOsHandle()) return 0;
  SetLastErrorCode(NO_ERROR);
  DWORD got = 0;
  if (!ReadFile(OsHandle(), buffer, count, &got, nullptr)) {
    SetLastErrorCode(GetLastError());
    return got;
  }
  DWORD error = MoveFilePointer(OsHandle(), static_cast<int64_t>(m_position + got), FILE_BEGIN);
  if (error != NO_ERROR)
    SetLastErrorCode(error);
  else
    m_position += got;
  return got;
}

bool StreamHandle::ReadAt(void* buffer, uint32_t count, uint64_t offset) {
  CriticalSectionLock lock(HandleLock());
  if (!HoldsOsHandle()) return false;
  if (ReadAtOs(buffer, count, offset) != NO_ERROR) return false;
  m_position = offset + count;
  return true;
}

uint32_t StreamHandle::Write(const void* buffer, uint32_t count) {
  CriticalSectionLock lock(HandleLock());
  if (count == 0 || !IsOpenWritable()) return 0;
  SetLastErrorCode(NO_ERROR);
  DWORD wrote = 0;
  if (!WriteFile(OsHandle(), buffer, count, &wrote, nullptr)) {
    SetLastErrorCode(GetLastError());
    return wrote;
  }
  DWORD error = MoveFilePointer(OsHandle(), static_cast<int64_t>(m_position + wrote), FILE_BEGIN);
  if (error != NO_ERROR)
    SetLastErrorCode(error);
  else
    m_position += wrote;
  return wrote;
}

bool StreamHandle::WriteAt(const void* buffer, uint32_t count, uint64_t offset) {
  CriticalSectionLock lock(HandleLock());
  if (count == 0 || !IsOpenWritable()) return false;
  return WriteAtOs(buffer, count, offset) == NO_ERROR;
}

bool StreamHandle::Flush() {
  CriticalSectionLock lock(HandleLock());
  return HoldsOsHandle() && FlushOs();
}

bool StreamHandle::Delete(bool /*recursive*/) {
  CriticalSectionLock lock(HandleLock());
  return DeleteNamed(OpenName());
}

bool StreamHandle::IsDeletePending() { return ProbeDeletePending(); }

int32_t StreamHandle::GetKind() { return kHandleStream; }

}  // namespace ssio
