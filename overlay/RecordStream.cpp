#include "overlay/RecordStream.h"

#include <windows.h>

#include <cwchar>
#include <memory>
#include <string>

#include "fs/FolderRelative.h"
#include "fs/Handle.h"
#include "fs/OpenMode.h"
#include "win/ReturnOnThrow.h"
#include "fs/StreamHandle.h"
#include "overlay/SyncFolderLayout.h"

namespace ssio {
namespace {

// The stream's name inside .sync, and the units it and its backslash take.
const wchar_t kIdStream[] = L"ID:_TYPE";
constexpr size_t kIdStreamChars = sizeof kIdStream / sizeof kIdStream[0];
constexpr ULONG kOptionSequentialOnly = 0x00000004;
const wchar_t kId[] = L"ID";
constexpr size_t kIdChars = sizeof kId / sizeof kId[0];

bool BeginsWith(const wchar_t* text, size_t length, const wchar_t* prefix, size_t prefixChars) {
  return length >= prefixChars && wmemcmp(text, prefix, prefixChars) == 0;
}

// Components split at backslashes, none of them empty: what a PathVector
// renders back unchanged.
bool IsCleanRun(const wchar_t* text, size_t length) {
  if (length == 0 || text[0] == L'\\' || text[length - 1] == L'\\') return false;
  for (size_t i = 1; i < length; ++i)
    if (text[i] == L'\\' && text[i - 1] == L'\\') return false;
  return true;
}

// Whether PathVector renders text back as it is, following its parse: the
// long-path drive prefix \\?\X: and the long UNC prefix \\?\UNC keep their
// backslashes, other \\?\ forms are not parsed at all, and a plain UNC path
// keeps its leading pair.
bool RendersAsIs(const wchar_t* text, size_t length) {
  size_t rest = 0;
  if (length >= 6 && BeginsWith(text, length, L"\\\\?\\", 4)) {
    if (text[5] == L':') {
      if (length < 8 || text[6] != L'\\') return false;
      rest = 7;
    } else if (length > 9 && BeginsWith(text, length, L"\\\\?\\UNC\\", 8)) {
      rest = 8;
    } else {
      return false;
    }
  } else if (length > 2 && text[0] == L'\\' && text[1] == L'\\') {
    rest = 2;
  }
  return IsCleanRun(text + rest, length - rest);
}

// The stream handle's own rendering of the path name holds, for the forms
// the factory normalises; name then holds the OS name.
bool NameFromFactory(StackPath& name) {
  return ReturnOnThrow(false, [&] {
    std::shared_ptr<SyncHandle> handle = MakeHandle(std::wstring(name.c_str(), name.size()), kHandleStream);
    if (!handle) return false;
    const std::wstring openName = static_cast<StreamHandle&>(*handle).OpenName();
    return name.Assign(openName.data(), openName.size());
  });
}

}  // namespace

bool RecordStreamName(const wchar_t* root, size_t length, StackPath& name) {
  if (!name.Assign(root, length) || !name.Append(kRecordSuffix)) return false;
  if (!RendersAsIs(name.c_str(), name.size())) return NameFromFactory(name);
  // root\.sync\ID\_TYPE becomes root\.sync\ID:_TYPE.
  const size_t cut = name.size() - kStreamNameChars - 1;
  name.Truncate(cut);
  return name.Append(L":_TYPE");
}

UniqueHandle OpenSyncFolder(const wchar_t* syncPath) {
  // FILE_FLAG_OPEN_REPARSE_POINT: a link in place of .sync is opened itself,
  // and a name looked up below that handle is looked up in the link, which
  // holds nothing, never in its target.
  return UniqueHandle(CreateFileW(syncPath, FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE, kOpenShareMode, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

bool IsRealSyncFolder(const wchar_t* syncPath) {
  // By name, which is how Wine shows a Unix link on a folder (0x410).
  DWORD attributes = GetFileAttributesW(syncPath);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
         !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

RecordStream::RecordStream(const wchar_t* root, size_t length) {
  StackPath name;
  if (!RecordStreamName(root, length, name)) return;
  // ...\.sync\ID:_TYPE: the stream is opened inside the .sync folder's own
  // handle, never through a path that a link on .sync would redirect (to
  // \\host\share, say, which Windows would connect to). An ordinary item
  // costs the one failed open of .sync.
  name.Truncate(name.size() - kIdStreamChars);
  UniqueHandle sync = OpenSyncFolder(name.c_str());
  if (!sync || !IsRealSyncFolder(name.c_str())) return;
  OpenIn(sync.Get());
}

RecordStream::RecordStream(HANDLE syncFolder) { OpenIn(syncFolder); }

void RecordStream::OpenIn(HANDLE syncFolder) {
  LONG status = 0;
  m_handle.Reset(OpenInFolder(syncFolder, kIdStream, kIdStreamChars - 1, GENERIC_READ, kFileOpen,
                              kOptionNonDirectory | kOptionSequentialOnly, status));
}

bool HoldsIdFile(HANDLE syncFolder) {
  LONG status = 0;
  UniqueHandle id(OpenInFolder(syncFolder, kId, kIdChars - 1, FILE_READ_ATTRIBUTES, kFileOpen, 0, status));
  FILE_ATTRIBUTE_TAG_INFO tag;
  if (!id || !GetFileInformationByHandleEx(id.Get(), FileAttributeTagInfo, &tag, sizeof tag)) return false;
  return !(tag.FileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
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
