/*
 * Works on a named stream through the name "file:stream" and keeps a sequential position,
 * m_position, beside the OS file pointer. Read and Write transfer at the OS pointer and then call
 * AdvancePosition, which moves m_position on and brings back a pointer that had been moved away.
 * ReadAt takes over the position when it succeeds, while WriteAt and Seek leave it alone. Open
 * resets the position through Close before it opens anything.
 */
#include "fs/StreamHandle.h"

#include "fs/FilePointer.h"
#include "win/LastErrorKeeper.h"
#include "fs/OpenMode.h"
#include "win/UniqueHandle.h"

namespace ssio {

StreamHandle::StreamHandle(const PathVector& path) : OpenableHandle(path.ToString()) {
  CriticalSectionLock lock(HandleLock());
  // back() and pop_back() are undefined on an empty vector; an empty path leaves both parts empty
  // and the open name as ":".
  if (!path.empty()) {
    m_streamName = path.back();
    PathVector file(path);
    file.pop_back();
    m_filePath = file.ToString();
  }
  // "C:\d\a.txt\meta" splits into "C:\d\a.txt" and "meta", and is opened as "C:\d\a.txt:meta".
  m_openName = m_filePath + L":" + m_streamName;
}

StreamHandle::~StreamHandle() = default;

uint64_t StreamHandle::Position() const {
  CriticalSectionLock lock(HandleLock());
  return m_position;
}

// Both tests are needed, because a failed open leaves its mode set without an OS handle.
bool StreamHandle::IsOpenWritable() { return HoldsOsHandle() && IsWritableMode(Mode()); }

bool StreamHandle::CopiesContentOf(int32_t sourceKind) const {
  return sourceKind >= kHandleFile && sourceKind <= kHandleStream;
}

DWORD StreamHandle::AdvancePosition(DWORD count) {
  // The transfer moved the file pointer by count; only a pointer that a
  // Seek, ReadAt or WriteAt had moved away needs putting back.
  if (PointerMoved()) {
    // With m_position 0, a Seek to 500 and a Read of 100 bytes take bytes 500 to 599; the pointer
    // then goes to 0 + 100, not 600.
    DWORD error = MoveFilePointer(OsHandle(), static_cast<int64_t>(m_position + count), FILE_BEGIN);
    // m_position and the moved flag stay unchanged here, so the next transfer tries the move
    // again.
    if (error != NO_ERROR) return error;
    SetPointerMoved(false);
  }
  m_position += count;
  return NO_ERROR;
}

uint64_t StreamHandle::GetSize() {
  CriticalSectionLock lock(HandleLock());
  LastErrorKeeper keepError;
  const OpenModeRow* row = FindOpenMode(kOpenModeRecord);
  // A temporary handle of its own lets this work whether or not the stream is open, and leaves the
  // open handle's pointer alone.
  UniqueHandle stream(CreateFileW(OpenName().c_str(), row->access, kOpenShareMode, nullptr, row->disposition,
                                  row->flags, nullptr));
  // The whole 64-bit size: a low half alone would report a 4 GiB stream as
  // empty and make CopyFrom copy a fraction of it.
  LARGE_INTEGER bytes;
  // A stream that cannot be opened and an empty one both give 0.
  if (!stream || !GetFileSizeEx(stream.Get(), &bytes)) return 0;
  return static_cast<uint64_t>(bytes.QuadPart);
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

bool StreamHandle::Open(int32_t mode, uint32_t /*ignored*/, uint32_t extraFlags) {
  CriticalSectionLock lock(HandleLock());
  const OpenModeRow* row = BeginOpen(mode);
  if (row == nullptr) return false;
  OpenOs(m_openName, *row, extraFlags);
  // OpenOs returns nothing; its capture rule leaves 0 here only when the OS handle is open.
  if (LastError() != NO_ERROR) return false;
  if (mode == kOpenModeAppend) {
    // The whole 64-bit end, so appending to a stream of 4 GiB or more does
    // not overwrite its start.
    uint64_t end = 0;
    // The other modes start at 0. Here a 1000-byte stream sets m_position to 1000, and a Write of
    // 20 bytes takes it to 1020.
    if (MoveFilePointer(OsHandle(), 0, FILE_END, &end) == NO_ERROR)
      m_position = end;
    else
      SetPointerMoved(true);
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
  // Clears the error of an earlier operation. Unlike ReadAt, a short read is no error here: at the
  // end of the stream the result is 0 bytes with last error 0.
  SetLastErrorCode(NO_ERROR);
  DWORD got = 0;
  if (!ReadFile(OsHandle(), buffer, count, &got, nullptr)) {
    SetLastErrorCode(GetLastError());
    return got;
  }
  DWORD error = AdvancePosition(got);
  if (error != NO_ERROR) SetLastErrorCode(error);
  // The bytes are in the buffer even if putting the pointer back failed, so the count is returned
  // and only the last error shows it.
  return got;
}

bool StreamHandle::ReadAt(void* buffer, uint32_t count, uint64_t offset) {
  CriticalSectionLock lock(HandleLock());
  if (!HoldsOsHandle()) return false;
  if (ReadAtOs(buffer, count, offset) != NO_ERROR) return false;
  // Only a full read gets here: offset 100 and count 50 make the next Read start at 150. A failed
  // or short one keeps the old position.
  m_position = offset + count;
  SetPointerMoved(false);  // the pointer stands right after the bytes read
  return true;
}

uint32_t StreamHandle::Write(const void* buffer, uint32_t count) {
  CriticalSectionLock lock(HandleLock());
  // Returns before the last error is cleared, so an earlier error stays recorded.
  if (count == 0 || !IsOpenWritable()) return 0;
  SetLastErrorCode(NO_ERROR);
  DWORD wrote = 0;
  if (!WriteFile(OsHandle(), buffer, count, &wrote, nullptr)) {
    SetLastErrorCode(GetLastError());
    return wrote;
  }
  DWORD error = AdvancePosition(wrote);
  if (error != NO_ERROR) SetLastErrorCode(error);
  return wrote;
}

bool StreamHandle::WriteAt(const void* buffer, uint32_t count, uint64_t offset) {
  CriticalSectionLock lock(HandleLock());
  if (count == 0 || !IsOpenWritable()) return false;
  // m_position is not changed and the pointer stays marked as moved, so the next Read or Write
  // begins where this write left the pointer, and AdvancePosition then returns to the old
  // sequence.
  return WriteAtOs(buffer, count, offset) == NO_ERROR;
}

bool StreamHandle::Delete(bool /*recursive*/) {
  CriticalSectionLock lock(HandleLock());
  // The name includes the stream part, so DeleteFileW removes that stream and not the file that
  // carries it.
  return DeleteNamed(m_openName);
}

int32_t StreamHandle::GetKind() { return kHandleStream; }

}  // namespace ssio
