#include "overlay/SyncFolderProbe.h"

#include <windows.h>

#include <memory>
#include <cwchar>
#include <new>

#include "bencode/BencEntity.h"
#include "log/SettingsRoot.h"
#include "win/RegistryKey.h"
#include "overlay/RecordStream.h"
#include "overlay/SyncFolderLayout.h"

namespace ssio {
namespace {

// Larger than any record the client writes.
constexpr uint32_t kFirstReadBytes = 1024;

// GetUserNameW's buffer; a longer name fails the call and reads as empty.
constexpr DWORD kUserNameChars = 256;

RecordStatus ReadRecord(RecordStream& stream, SyncFolderRecord& record);

}  // namespace

bool IsSyncFolderRoot(const std::wstring& path) { return IsSyncFolderRoot(path.data(), path.size()); }

bool IsSyncFolderRoot(const wchar_t* path, size_t length) {
  CheckedSyncFolder folder;
  return folder.Assign(path, length) && folder.IsRoot();
}

RecordStatus ProbeSyncFolderRecord(const std::wstring& root, SyncFolderRecord& record) {
  return ProbeSyncFolderRecord(root.data(), root.size(), record);
}

RecordStatus ProbeSyncFolderRecord(const wchar_t* root, size_t length, SyncFolderRecord& record) {
  RecordStream stream(root, length);
  return ReadRecord(stream, record);
}

RecordStatus ProbeSyncFolderRecord(CheckedSyncFolder& folder, SyncFolderRecord& record) {
  RecordStream stream(folder);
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
