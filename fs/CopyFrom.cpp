// CopyFrom of file and stream handles: a whole file by CopyFileW, or the
// content of another item read into memory and written in one go.
#include <climits>
#include <memory>
#include <new>

#include "fs/OpenableHandle.h"
#include "win/UniqueHandle.h"

namespace ssio {

namespace {

// The stream part of an OS name (after the colon of its last component);
// empty for a file's main stream.
std::wstring StreamPart(const std::wstring& name) {
  size_t slash = name.find_last_of(L"\\/");
  size_t colon = name.find(L':', slash == std::wstring::npos ? 0 : slash + 1);
  // A drive letter's colon ("C:x") is not a stream's.
  if (colon == std::wstring::npos || (slash == std::wstring::npos && colon == 1)) return std::wstring();
  return name.substr(colon + 1);
}

bool IdentityOf(const std::wstring& name, BY_HANDLE_FILE_INFORMATION* identity) {
  // No data access: this only asks which file the name is.
  UniqueHandle item(CreateFileW(name.c_str(), 0, kOpenShareMode, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  return item && GetFileInformationByHandle(item.Get(), identity);
}

// Whether two OS names are one stream of one file: the same file (whatever
// path, link or short name leads there) and the same stream name, which
// NTFS compares without regard to case.
bool NameTheSameItem(const std::wstring& a, const std::wstring& b) {
  BY_HANDLE_FILE_INFORMATION first;
  BY_HANDLE_FILE_INFORMATION second;
  if (!IdentityOf(a, &first) || !IdentityOf(b, &second)) return false;
  if (first.dwVolumeSerialNumber != second.dwVolumeSerialNumber || first.nFileIndexHigh != second.nFileIndexHigh ||
      first.nFileIndexLow != second.nFileIndexLow)
    return false;
  std::wstring streamA = StreamPart(a);
  std::wstring streamB = StreamPart(b);
  return CompareStringOrdinal(streamA.c_str(), static_cast<int>(streamA.size()), streamB.c_str(),
                              static_cast<int>(streamB.size()), TRUE) == CSTR_EQUAL;
}

}  // namespace

bool OpenableHandle::CopyFrom(const std::wstring& sourcePath, int32_t sourceKind) {
  CriticalSectionLock lock(HandleLock());
  if (RefusesDestructiveOperation()) return false;
  if (sourceKind == kHandleFile) {
    bool copied = CopyFileW(sourcePath.c_str(), OsName().c_str(), FALSE) != 0;
    CaptureError(copied ? NO_ERROR : GetLastError());
    return copied;
  }
  // The source kind goes on to the factory, which stops the process for a
  // kind it does not know: such a kind is refused here, target untouched.
  if (!CopiesContentOf(sourceKind)) return false;

  // The source is opened and read before the target is emptied: a missing
  // or unreadable source leaves the target as it was.
  std::shared_ptr<SyncHandle> source = MakeHandle(sourcePath, sourceKind);
  if (!source) return false;
  if (!source->Open(kOpenModeRecord, 0, FILE_ATTRIBUTE_NORMAL)) {
    CaptureError(source->LastError());
    return false;
  }
  uint64_t size = source->GetSize();
  // A source of 4 GiB or more cannot be read in one count; refusing it is
  // better than copying the low half of its size.
  if (size > UINT32_MAX) return false;
  const OpenableHandle* openable = dynamic_cast<const OpenableHandle*>(source.get());
  if (openable != nullptr && NameTheSameItem(openable->OsName(), OsName())) return true;

  uint32_t count = static_cast<uint32_t>(size);
  std::unique_ptr<unsigned char[]> buffer;
  if (count != 0) {
    buffer.reset(new (std::nothrow) unsigned char[count]);
    if (!buffer || source->Read(buffer.get(), count) != count) return false;
  }
  source.reset();

  Open(kOpenModeRewrite, 0, FILE_ATTRIBUTE_NORMAL);
  if (!IsOpen()) return false;
  if (count == 0) {
    // An empty source leaves the target created and empty, and is no copy.
    Close();
    return false;
  }
  // A short write is a failed copy, not a shorter one.
  bool copied = Write(buffer.get(), count) == count;
  copied = Flush() && copied;
  Close();
  return copied;
}

}  // namespace ssio
