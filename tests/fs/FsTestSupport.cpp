#include "fs/FsTestSupport.h"

#include <winioctl.h>

#include <cstring>
#include <vector>

#include "fs/NtQueryInformationFile.h"
#include "fs/TimeConversion.h"
#include "win/UniqueHandle.h"
#include "ssio/Version.h"
#include "support/ScratchDir.h"

namespace ssio::test {

bool PlatformRefusesWritesToReadOnlyFiles(const std::wstring& scratchFolder) {
  std::wstring probe = scratchFolder + L"\\readonly-probe";
  WriteFileBytes(probe, "x");
  SetReadOnly(probe, true);
  UniqueHandle file(CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  // Only access denied counts as a refusal; an open that fails for another reason gives false.
  bool refused = !file && GetLastError() == ERROR_ACCESS_DENIED;
  file.Reset();
  // DeleteFileW fails on a read-only file, so the attribute has to go before the probe can be
  // removed.
  SetReadOnly(probe, false);
  DeleteFileW(probe.c_str());
  return refused;
}

bool PlatformHoldsItemOfSize(const std::wstring& path, uint64_t size) {
  // CREATE_NEW makes an item that already exists end the probe with false, so it is neither
  // resized nor deleted.
  UniqueHandle item(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!item) return false;
  FILE_END_OF_FILE_INFO end;
  end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
  // Moves the end of the file without writing data, so a huge size can be tried quickly.
  bool held = SetFileInformationByHandle(item.Get(), FileEndOfFileInfo, &end, sizeof end) != 0;
  // The handle shares nothing, so the item cannot be deleted until it is closed.
  item.Reset();
  DeleteFileW(path.c_str());
  return held;
}

LONG StreamListingStatus(const std::wstring& path) {
  // Looked up here, not through the module's resolver, which is under test.
  auto query = reinterpret_cast<NtQueryInformationFileFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationFile")));
  // A missing function gives the same status as one that is present but not implemented, so
  // callers need only one check.
  if (query == nullptr) return kStatusNotImplementedForTests;
  UniqueHandle file(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file) return -1;
  unsigned char buffer[4096] = {};
  IoStatusBlock io = {};
  // Only the status matters here; the stream list in the buffer is dropped.
  return query(file.Get(), &io, buffer, sizeof buffer, kFileStreamInformation);
}

bool SetReadOnly(const std::wstring& path, bool readOnly) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  attributes = readOnly ? (attributes | FILE_ATTRIBUTE_READONLY) : (attributes & ~DWORD(FILE_ATTRIBUTE_READONLY));
  return SetFileAttributesW(path.c_str(), attributes) != 0;
}

bool IsReadOnly(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  // INVALID_FILE_ATTRIBUTES has all bits set, so without the first test a missing path would look
  // read-only. IsReparsePoint needs the same guard.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

namespace {

bool IsReparsePoint(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// A junction is an empty folder with reparse data attached, so the folder is made first, then
// opened itself and given the data. An existing link path fails at the first step and is left
// alone.
bool MakeJunction(const std::wstring& link, const std::wstring& target) {
  if (!CreateDirectoryW(link.c_str(), nullptr)) return false;
  UniqueHandle folder(CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!folder) return false;
  std::wstring substitute = L"\\??\\" + target;
  // REPARSE_DATA_BUFFER of a mount point: tag, data length, reserved, then
  // the offsets and lengths of the substitute and print names, then both
  // names with their NULs.
  WORD substituteBytes = WORD(substitute.size() * 2);
  WORD printBytes = WORD(target.size() * 2);
  // The vector starts zeroed, which supplies both NULs. For the target C:\t the substitute name
  // takes 16 bytes and the print name 8, so the buffer is 8 + 8 + 16 + 2 + 8 + 2 = 44 bytes.
  std::vector<unsigned char> data(8 + 8 + substituteBytes + 2 + printBytes + 2);
  DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
  // The data length leaves out the first 8 bytes, 36 in that example. Name offsets count from byte
  // 16, so a print offset of 18 puts the print name at byte 34.
  WORD dataLength = WORD(data.size() - 8), zero = 0, printOffset = WORD(substituteBytes + 2);
  std::memcpy(&data[0], &tag, 4);
  std::memcpy(&data[4], &dataLength, 2);
  std::memcpy(&data[6], &zero, 2);
  std::memcpy(&data[8], &zero, 2);
  std::memcpy(&data[10], &substituteBytes, 2);
  std::memcpy(&data[12], &printOffset, 2);
  std::memcpy(&data[14], &printBytes, 2);
  std::memcpy(&data[16], substitute.data(), substituteBytes);
  std::memcpy(&data[16 + printOffset], target.data(), printBytes);
  DWORD returned = 0;
  bool made = DeviceIoControl(folder.Get(), FSCTL_SET_REPARSE_POINT, data.data(), DWORD(data.size()), nullptr, 0,
                              &returned, nullptr) != 0;
  // Opened without sharing, so it must be closed before the folder can be removed or used by
  // others.
  folder.Reset();
  if (!made) RemoveDirectoryW(link.c_str());
  return made && IsReparsePoint(link);
}

}  // namespace

bool MakeDirectoryLink(const std::wstring& link, const std::wstring& target) {
  if (MakeJunction(link, target)) return true;
  CreateSymbolicLinkW(link.c_str(), target.c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY);
  // The attribute decides, not the call's result, so a call that claims success but makes nothing
  // still gives false.
  return IsReparsePoint(link);
}

bool MakeFileLink(const std::wstring& link, const std::wstring& target) {
  CreateSymbolicLinkW(link.c_str(), target.c_str(), 0);
  return IsReparsePoint(link);
}

bool SetLastWriteTime(const std::wstring& path, const FILETIME& time) {
  // Backup semantics make this work for folders as well as files.
  UniqueHandle file(CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  return file && SetFileTime(file.Get(), nullptr, nullptr, &time);
}

FILETIME UnixSecondsToFileTime(uint64_t seconds) {
  uint64_t ticks = (seconds + kFileTimeEpochOffsetSeconds) * kFileTimeTicksPerSecond;
  FILETIME time;
  time.dwLowDateTime = static_cast<DWORD>(ticks);
  time.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  return time;
}

std::string AssertStopPattern(const char* unit, int line) {
  const long packed = (long(kVersionMajor) << 24) | (long(kVersionMinor) << 16) | long(kVersionPatch);
  // This is a regular expression, so the literal dots, backslash and parentheses around the values
  // are escaped.
  return "\nassert failed \\.\\.\\\\" + std::string(unit) + ":" + std::to_string(line) + " \\(" +
         std::to_string(packed) + "\\)\n";
}

}  // namespace ssio::test
