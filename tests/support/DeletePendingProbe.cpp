#include "support/DeletePendingProbe.h"

#include <windows.h>

#include "win/UniqueHandle.h"
#include "support/ScratchDir.h"

namespace ssio::test {

bool PlatformReportsDeletePending(const std::wstring& path) {
  if (!WriteFileBytes(path, "probe")) return false;
  UniqueHandle holder(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, 0, nullptr));
  if (!holder) {
    DeleteFileW(path.c_str());
    return false;
  }
  if (!DeleteFileW(path.c_str())) return false;
  // The kernel32 query, not the ntdll one the module uses.
  FILE_STANDARD_INFO info = {};
  return GetFileInformationByHandleEx(holder.Get(), FileStandardInfo, &info, sizeof info) && info.DeletePending;
}

}  // namespace ssio::test
