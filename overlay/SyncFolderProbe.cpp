#include "overlay/SyncFolderProbe.h"

#include <windows.h>

#include <memory>
#include <cwchar>
#include <new>

#include "bencode/BencEntity.h"
#include "log/SettingsRoot.h"
#include "win/RegistryKey.h"
#include "overlay/RecordStream.h"
#include "overlay/StackPath.h"
#include "overlay/SyncFolderLayout.h"

namespace ssio {
namespace {

// The units "\\ID" takes at the end of an ID path.
constexpr size_t kIdChars = 3;

// Larger than any record the client writes.
constexpr uint32_t kFirstReadBytes = 1024;

// GetUserNameW's buffer; a longer name fails the call and reads as empty.
constexpr DWORD kUserNameChars = 256;

RecordStatus ReadRecord(RecordStream& stream, SyncFolderRecord& record);

}  // namespace

bool IsSyncFolderRoot(const std::wstring& path) { return IsSyncFolderRoot(path.data(), path.size()); }

bool IsSyncFolderRoot(const wchar_t* path, size_t length) {
  StackPath id;
  if (!id.Assign(path, length) || !id.Append(kIdSuffix)) return false;
  return IsSyncFolderIdFile(id.c_str());
}

bool IsSyncFolderIdFile(const wchar_t* idPath) { return SyncFolderOfIdPath(idPath).IsValid(); }

UniqueHandle SyncFolderOfIdPath(const wchar_t* idPath) {
  const size_t length = wcslen(idPath);
  if (length < kIdChars) return UniqueHandle();
  // .sync itself is asked first: for an ordinary folder that one attribute
  // query is all, and a .sync that is a link (shown by its own attributes)
  // ends the test before anything is looked up through it.
  StackPath sync;
  if (!sync.Assign(idPath, length - kIdChars)) return UniqueHandle();
  if (!IsRealSyncFolder(sync.c_str())) return UniqueHandle();
  // ID is looked up inside the handle of that folder, whatever its path
  // names by now.
  UniqueHandle folder = OpenSyncFolder(sync.c_str());
  if (!folder || !HoldsIdFile(folder.Get())) return UniqueHandle();
  return folder;
}

RecordStatus ProbeSyncFolderRecord(const std::wstring& root, SyncFolderRecord& record) {
  return ProbeSyncFolderRecord(root.data(), root.size(), record);
}

RecordStatus ProbeSyncFolderRecord(const wchar_t* root, size_t length, SyncFolderRecord& record) {
  RecordStream stream(root, length);
  return ReadRecord(stream, record);
}

RecordStatus ProbeSyncFolderRecordIn(HANDLE syncFolder, SyncFolderRecord& record) {
  RecordStream stream(syncFolder);
  return ReadRecord(stream, record);
}

namespace {

RecordStatus ReadRecord(RecordStream& stream, SyncFolderRecord& record) {
  if (!stream.IsOpen()) return RecordStatus::kNoStream;

  BencEntity entity;
  RecordStatus status = RecordStatus::kRead;
  // The client's records are a few dozen bytes, so one read into a small
  // buffer usually takes the whole stream (a short read is its end). Only a
  // stream that fills the buffer is measured, and read whole when it is
  // under the bound: an oversized one is never allocated for.
  uint8_t first[kFirstReadBytes];
  uint32_t got = stream.Read(first, sizeof first);
  const uint8_t* begin = first;
  const uint8_t* end = first + got;
  std::unique_ptr<uint8_t[]> whole;
  if (got == sizeof first) {
    uint64_t size = stream.Size();
    if (size > kMaxRecordBytes) {
      status = RecordStatus::kTooLarge;
    } else if (size > got) {
      // Zero-filled: a short second read leaves zeros, which the parser
      // reads as a broken record.
      uint32_t bytes = static_cast<uint32_t>(size);
      whole.reset(new (std::nothrow) uint8_t[bytes]());
      if (!whole) {
        status = RecordStatus::kNoMemory;
      } else {
        CopyMemory(whole.get(), first, got);
        stream.Read(whole.get() + got, bytes - got);
        begin = whole.get();
        end = whole.get() + bytes;
      }
    }
  }
  if (status == RecordStatus::kRead) {
    BencEntity::Parse(begin, entity, end);
    if (!entity.IsDictionary()) status = RecordStatus::kMalformed;
  }

  record.type = entity.GetInt("type");
  record.mode = entity.GetInt("mode") != 0;
  record.owner = entity.GetWString("owner");
  return status;
}

}  // namespace

bool ReadSyncFolderRecord(const std::wstring& root, SyncFolderRecord& record) {
  return ProbeSyncFolderRecord(root, record) != RecordStatus::kNoStream;
}

namespace {

// The logon name into a buffer of the caller's, up to its terminator;
// empty when it cannot be had.
void ReadUserName(wchar_t (&name)[kUserNameChars]) {
  DWORD size = kUserNameChars;
  if (!GetUserNameW(name, &size)) name[0] = L'\0';
}

}  // namespace

std::wstring CurrentUserName() {
  wchar_t name[kUserNameChars];
  ReadUserName(name);
  return std::wstring(name);
}

bool IsCurrentUserName(const std::wstring& name) {
  wchar_t user[kUserNameChars];
  ReadUserName(user);
  return name.compare(user) == 0;
}

bool IsOverlayEnabled() {
  RegistryKey key = OpenKeyForRead(HKEY_CURRENT_USER, kSettingsKey);
  if (!key) return false;
  // The value's type is not looked at: a REG_SZ "0" is the bytes 30 00 00 00
  // and so counts as on.
  DWORD value = 0;
  ReadLeadingDword(key.Get(), kEnableOverlayValue, &value);
  return value != 0;
}

}  // namespace ssio
