// CopyFrom of file and stream handles: a whole file by CopyFileW, or the
// content of another handle read into memory and written in one go.
#include <climits>
#include <memory>
#include <new>

#include "fs/FileHandle.h"
#include "fs/StreamHandle.h"

namespace ssio {

namespace {

// Reads the whole source into target, which is already open and truncated.
// The target is closed at the end either way; false for an empty source.
bool CopyContent(SyncHandle& target, const std::wstring& sourcePath, int32_t sourceKind) {
  std::shared_ptr<SyncHandle> source = MakeHandle(sourcePath, sourceKind);
  uint64_t size = 0;
  if (source) {
    source->Open(kOpenModeRecord, 0, FILE_ATTRIBUTE_NORMAL);
    size = source->GetSize();
  }
  // A source of 4 GiB or more cannot be read in one count; refusing it is
  // better than copying the low half of its size.
  if (size == 0 || size > UINT32_MAX) {
    target.Close();
    return false;
  }
  uint32_t count = static_cast<uint32_t>(size);
  std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[count]);
  if (!buffer || source->Read(buffer.get(), count) != count) {
    target.Close();
    return false;
  }
  // A short write is a failed copy, not a shorter one.
  bool copied = target.Write(buffer.get(), count) == count;
  copied = target.Flush() && copied;
  target.Close();
  return copied;
}

}  // namespace

bool FileHandle::CopyFrom(const std::wstring& sourcePath, int32_t sourceKind) {
  CriticalSectionLock lock(HandleLock());
  if (sourceKind == kHandleFile) {
    bool copied = CopyFileW(sourcePath.c_str(), Path().c_str(), FALSE) != 0;
    CaptureError(copied ? NO_ERROR : GetLastError());
    return copied;
  }
  if (sourceKind != kHandleStream) return false;
  Open(kOpenModeRewrite, 0, FILE_ATTRIBUTE_NORMAL);
  if (!IsOpen()) return false;
  return CopyContent(*this, sourcePath, kHandleStream);
}

bool StreamHandle::CopyFrom(const std::wstring& sourcePath, int32_t sourceKind) {
  CriticalSectionLock lock(HandleLock());
  if (sourceKind == kHandleFile) {
    bool copied = CopyFileW(sourcePath.c_str(), OpenName().c_str(), FALSE) != 0;
    CaptureError(copied ? NO_ERROR : GetLastError());
    return copied;
  }
  // The source kind goes on to the factory, which stops the process for a
  // kind it does not know: such a kind is refused here, target untouched.
  if (sourceKind < kHandleFile || sourceKind > kHandleStream) return false;
  Open(kOpenModeRewrite, 0, FILE_ATTRIBUTE_NORMAL);
  if (!IsOpen()) return false;
  return CopyContent(*this, sourcePath, sourceKind);
}

}  // namespace ssio
