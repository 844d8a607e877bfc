#include "log/LogFile.h"

#include <cwchar>

#include "fs/FileInfo.h"
#include "fs/FolderRelative.h"
#include "log/LogRoll.h"

namespace ssio {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr size_t kLogFileChars = sizeof kLogFileName / sizeof kLogFileName[0] - 1;
constexpr size_t kOldLogSuffixChars = sizeof kOldLogSuffix / sizeof kOldLogSuffix[0] - 1;

// FileDispositionInfoEx and its flags, not in every toolchain's headers.
constexpr FILE_INFO_BY_HANDLE_CLASS kFileDispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
constexpr DWORD kDispositionDelete = 0x1;
constexpr DWORD kDispositionPosixSemantics = 0x2;

UniqueHandle OpenFolder(const std::wstring& path) {
  return UniqueHandle(CreateFileW(path.c_str(), FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                  kShareAll, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

bool Attributes(HANDLE handle, DWORD& attributes) {
  FILE_ATTRIBUTE_TAG_INFO tag;
  if (!GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag)) return false;
  attributes = tag.FileAttributes;
  return true;
}

// The path as the system shows it, for comparing with a final path: long
// names where the caller's text has short ones.
std::wstring ExpectedFinalPath(const std::wstring& path) {
  DWORD chars = GetLongPathNameW(path.c_str(), nullptr, 0);
  if (chars == 0) return ExtendedPathForm(path);
  std::wstring longPath(chars, L'\0');
  DWORD got = GetLongPathNameW(path.c_str(), &longPath[0], chars);
  if (got == 0 || got >= chars) return ExtendedPathForm(path);
  longPath.resize(got);
  return ExtendedPathForm(longPath);
}

// A real folder (not a reparse point) whose final path is the one asked for.
bool IsCheckedFolder(HANDLE folder, const std::wstring& path) {
  DWORD attributes = 0;
  if (!Attributes(folder, attributes)) return false;
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY) || (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return false;
  // Wine follows a Unix link on the folder even when told not to, and
  // shows it only in the attributes read by name (0x410).
  DWORD named = GetFileAttributesW(path.c_str());
  if (named == INVALID_FILE_ATTRIBUTES || (named & FILE_ATTRIBUTE_REPARSE_POINT)) return false;
  return SamePathText(FinalPathOf(folder), ExpectedFinalPath(path));
}

}  // namespace

LogOpen LogFile::Open(const std::wstring& folderPath) {
  Close();
  UniqueHandle folder = OpenFolder(folderPath);
  if (!folder) return LogOpen::kUnavailable;
  if (!IsCheckedFolder(folder.Get(), folderPath)) return LogOpen::kRefused;

  const ACCESS_MASK access = FILE_APPEND_DATA | FILE_READ_ATTRIBUTES;
  LONG status = kStatusSuccess;
  UniqueHandle file(OpenInFolder(folder.Get(), kLogFileName, kLogFileChars, access, kFileOpen, kOptionNonDirectory,
                                 status));
  if (!file && (status == kStatusObjectNameNotFound || status == kStatusNoSuchFile)) {
    // Absent: made new, never through a name that exists (a dangling link
    // makes this fail rather than create its target).
    file.Reset(OpenInFolder(folder.Get(), kLogFileName, kLogFileChars, access, kFileCreate, kOptionNonDirectory,
                            status));
    // Another process made it meanwhile: open that one.
    if (!file && status == kStatusObjectNameCollision) {
      file.Reset(OpenInFolder(folder.Get(), kLogFileName, kLogFileChars, access, kFileOpen, kOptionNonDirectory,
                              status));
      // Still not there: the name is a link to nothing.
      if (!file && (status == kStatusObjectNameNotFound || status == kStatusNoSuchFile)) return LogOpen::kRefused;
    }
  }
  if (!file) return LogOpen::kUnavailable;

  // What was opened or created is checked before anything is written.
  DWORD attributes = 0;
  FILE_STANDARD_INFO standard;
  if (!Attributes(file.Get(), attributes) || (attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)))
    return LogOpen::kRefused;
  if (!GetFileInformationByHandleEx(file.Get(), FileStandardInfo, &standard, sizeof standard) ||
      standard.NumberOfLinks != 1 || standard.Directory)
    return LogOpen::kRefused;
  const std::wstring folderFinal = FinalPathOf(folder.Get());
  if (folderFinal.empty() || !SamePathText(FinalPathOf(file.Get()), folderFinal + L"\\" + kLogFileName))
    return LogOpen::kRefused;

  m_folderPath = folderPath;
  m_folder = std::move(folder);
  m_file = std::move(file);
  return LogOpen::kOpened;
}

void LogFile::Close() {
  m_file.Reset();
  m_folder.Reset();
}

uint32_t LogFile::Append(const void* bytes, uint32_t count) {
  DWORD wrote = 0;
  if (!WriteFile(m_file.Get(), bytes, count, &wrote, nullptr)) return 0;
  return wrote;
}

bool LogFile::Flush() { return FlushFileBuffers(m_file.Get()) != 0; }

bool LogFile::QueryState(LogFileState& state) {
  FILE_STANDARD_INFO standard;
  if (!GetFileInformationByHandleEx(m_file.Get(), FileStandardInfo, &standard, sizeof standard)) return false;
  state.size = static_cast<uint64_t>(standard.EndOfFile.QuadPart);
  state.gone = standard.DeletePending || standard.NumberOfLinks == 0;
  return true;
}

bool LogFile::IsStillTheLog() {
  LONG status = kStatusSuccess;
  UniqueHandle named(
      OpenInFolder(m_folder.Get(), kLogFileName, kLogFileChars, FILE_READ_ATTRIBUTES, kFileOpen, kOptionNonDirectory,
                   status));
  return named && SameFile(named.Get(), m_file.Get());
}

bool LogFile::FolderStillInPlace() {
  // Under Wine a handle's folder is found again by its path when a name is
  // resolved relative to it, so the path must still lead to that folder.
  UniqueHandle again = OpenFolder(m_folderPath);
  return again && SameFile(again.Get(), m_folder.Get()) && IsCheckedFolder(again.Get(), m_folderPath);
}

LogMove LogFile::MoveAside() {
  if (!FolderStillInPlace()) return LogMove::kRefused;
  // The log's own handle has no delete access, so that a reader who does
  // not share deletion does not keep the log from opening; a second handle
  // on the same file object has it. Wine reopens by the path: it must still
  // be this file.
  UniqueHandle mover(ReOpenFile(m_file.Get(), DELETE | SYNCHRONIZE | FILE_READ_ATTRIBUTES, kShareAll,
                                FILE_FLAG_OPEN_REPARSE_POINT));
  if (!mover || !SameFile(mover.Get(), m_file.Get())) return LogMove::kKept;
  wchar_t oldName[kLogFileChars + kOldLogSuffixChars];
  wmemcpy(oldName, kLogFileName, kLogFileChars);
  wmemcpy(oldName + kLogFileChars, kOldLogSuffix, kOldLogSuffixChars);
  if (RenameInFolder(mover.Get(), m_folder.Get(), oldName, kLogFileChars + kOldLogSuffixChars) == kStatusSuccess)
    return LogMove::kRenamed;
  // Deleted at once where the platform can (the name then frees for the
  // new file even while other processes hold this one); else when the last
  // handle closes.
  DWORD flags = kDispositionDelete | kDispositionPosixSemantics;
  if (SetFileInformationByHandle(mover.Get(), kFileDispositionInfoEx, &flags, sizeof flags)) return LogMove::kDeleted;
  FILE_DISPOSITION_INFO disposition = {TRUE};
  if (SetFileInformationByHandle(mover.Get(), FileDispositionInfo, &disposition, sizeof disposition))
    return LogMove::kDeleted;
  return LogMove::kKept;
}

}  // namespace ssio
