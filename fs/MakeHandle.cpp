// The handle factory: the only way the module obtains a handle.
#include "fs/FileHandle.h"
#include "fs/FolderHandle.h"
#include "fs/Handle.h"
#include "win/ReturnOnThrow.h"
#include "fs/StreamHandle.h"
#include "fs/SymlinkHandle.h"
#include "text/AssertStop.h"

namespace ssio {

namespace {

// "\x", not "\\server" nor a long-path form.
bool IsRootedWithoutDrive(const std::wstring& path) {
  return !path.empty() && path[0] == L'\\' && (path.size() < 2 || path[1] != L'\\');
}

}  // namespace

std::shared_ptr<SyncHandle> MakeHandle(const std::wstring& path, int32_t kind) {
  return ReturnOnThrow(std::shared_ptr<SyncHandle>(), [&] {
    std::shared_ptr<SyncHandle> handle = MakeHandle(PathVector(path), kind);
    if (handle && IsRootedWithoutDrive(path)) handle->m_rootWithoutDrive = true;
    return handle;
  });
}

std::shared_ptr<SyncHandle> MakeHandle(const PathVector& path, int32_t kind) {
  // Out of memory is a quiet "no" for the caller: no exception may reach
  // Explorer through a COM method.
  return ReturnOnThrow(std::shared_ptr<SyncHandle>(), [&]() -> std::shared_ptr<SyncHandle> {
    switch (kind) {
      case kHandleFile:
      case kHandleFileAlias:
        return std::make_shared<FileHandle>(path.ToString());
      case kHandleFolder:
        return std::make_shared<FolderHandle>(path.ToString());
      case kHandleLink:
        return std::make_shared<SymlinkHandle>(path.ToString());
      case kHandleStream:
        return std::make_shared<StreamHandle>(PathVector(path.ToString()));
      default:
        break;
    }
    AssertStop("Handle", 38);
  });
}

}  // namespace ssio
