#include "overlay/SyncFolderLayout.h"

#include <windows.h>

#include <memory>
#include <string>

#include "fs/Handle.h"
#include "fs/OpenMode.h"
#include "fs/PathForm.h"
#include "fs/StreamHandle.h"
#include "win/ReturnOnThrow.h"

namespace ssio {
namespace {

// Components split at backslashes, none of them empty: what a PathVector
// renders back unchanged.
bool IsCleanRun(const wchar_t* text, size_t length) {
  if (length == 0 || text[0] == L'\\' || text[length - 1] == L'\\') return false;
  for (size_t i = 1; i < length; ++i)
    if (text[i] == L'\\' && text[i - 1] == L'\\') return false;
  return true;
}

// Whether PathVector renders text back as it is, following its parse: a
// long-path prefix it keeps whole (\\?\X:, \\?\UNC) and the backslash behind
// it, which it skips unchecked; the \\?\ forms it leaves unparsed are not
// rendered as they are; a plain UNC path keeps its leading pair.
bool RendersAsIs(const wchar_t* text, size_t length) {
  size_t rest = UncMarkerChars(text, length);
  const size_t prefixChars = LongPathPrefixChars(text, length);
  if (prefixChars != kNotLongPath) {
    if (prefixChars == 0 || length <= prefixChars || text[prefixChars] != L'\\') return false;
    rest = prefixChars + 1;
  }
  return IsCleanRun(text + rest, length - rest);
}

// The name the stream handle factory gives root\.sync\ID\_TYPE, for the
// forms it normalises.
bool NameFromFactory(const wchar_t* root, size_t length, StackPath& name) {
  return ReturnOnThrow(false, [&] {
    std::wstring path(root, length);
    path.append(kIdSuffix, kIdSuffixChars).append(L"\\_TYPE");
    std::shared_ptr<SyncHandle> handle = MakeHandle(path, kHandleStream);
    if (!handle) return false;
    const std::wstring openName = static_cast<StreamHandle&>(*handle).OpenName();
    return name.Assign(openName.data(), openName.size());
  });
}

bool IsPlainEntry(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
}

}  // namespace

bool RecordStreamName(const wchar_t* root, size_t length, StackPath& name) {
  if (!name.Assign(root, length) || !name.Append(kRecordSuffix)) return false;
  // Whether ...\.sync\ID renders as it is decides; the stream name adds no
  // backslash.
  if (RendersAsIs(name.c_str(), length + kIdSuffixChars)) return true;
  return NameFromFactory(root, length, name);
}

bool CheckedSyncFolder::Assign(const wchar_t* path, size_t length) noexcept {
  m_sync = m_id = Check::kUnknown;
  m_rootLength = length;
  return m_path.Assign(path, length) && m_path.Append(kRecordSuffix);
}

void CheckedSyncFolder::CutRoot(size_t length) noexcept {
  if (length >= m_rootLength) return;
  m_sync = m_id = Check::kUnknown;
  m_rootLength = length;
  m_path.Truncate(length);
  m_path.Append(kRecordSuffix);  // shorter than what was there: no allocation
}

DWORD CheckedSyncFolder::AttributesOf(size_t chars) noexcept {
  wchar_t* text = m_path.Data();
  const size_t end = m_rootLength + chars;
  const wchar_t kept = text[end];
  text[end] = L'\0';
  const DWORD attributes = GetFileAttributesW(text);
  text[end] = kept;
  return attributes;
}

bool CheckedSyncFolder::HasSyncFolder() noexcept {
  if (m_sync == Check::kUnknown) {
    const DWORD attributes = AttributesOf(kSyncFolderSuffixChars);
    const bool real = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
                      !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
    m_sync = real ? Check::kYes : Check::kNo;
  }
  return m_sync == Check::kYes;
}

bool CheckedSyncFolder::HasIdFile() noexcept {
  if (!HasSyncFolder()) return false;
  // By name below the .sync just checked: ID's own attributes show a
  // directory (which a stream handle under it does not) and a link.
  if (m_id == Check::kUnknown) m_id = IsPlainEntry(AttributesOf(kIdSuffixChars)) ? Check::kYes : Check::kNo;
  return m_id == Check::kYes;
}

UniqueHandle CheckedSyncFolder::OpenRecord() noexcept {
  // .sync could be swapped for a link between its check and this open.
  // Only someone who can write the folder can do that, and such a person
  // can already make Explorer connect to any host from it without a race
  // (a desktop.ini icon, a shortcut's icon path): holding .sync open and
  // opening below its handle would add creates and no protection.
  if (!HasSyncFolder()) return UniqueHandle();
  const DWORD flags = FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN;
  const wchar_t* name = m_path.c_str();
  StackPath rendered;
  if (!RendersAsIs(name, m_rootLength + kIdSuffixChars)) {
    if (!RecordStreamName(name, m_rootLength, rendered)) return UniqueHandle();
    name = rendered.c_str();
  }
  return UniqueHandle(CreateFileW(name, GENERIC_READ, kOpenShareMode, nullptr, OPEN_EXISTING, flags, nullptr));
}

}  // namespace ssio
