/*
 * Looks an item up by its path, opening it anew for each question and closing it before returning.
 * The opens ask for no data access, and backup semantics let them work on directories too. Fill
 * and EnumerateStreams are independent: only Fill compares the name on disk with the requested
 * one, and neither needs the other to have run.
 */
#include "fs/FileInfo.h"

#include <memory>
#include <new>

#include "fs/NtQueryInformationFile.h"
#include "win/UniqueHandle.h"

namespace ssio {

namespace {

constexpr DWORD kFinalPathChars = MAX_PATH;
// Longer than any path Windows accepts (32767 characters and a NUL).
constexpr DWORD kFinalPathLimit = 32768;
constexpr ULONG kStreamBufferStep = 1024;
// A file with more stream records than this counts as unlistable, so a
// platform that keeps answering "overflow" cannot grow the buffer forever.
constexpr ULONG kStreamBufferLimit = 256 * 1024;

}  // namespace

// "C:\a\b.txt" gives "b.txt", a path without separators comes back whole, and one ending in a
// separator gives an empty text.
std::wstring LastPathComponent(const std::wstring& path) {
  size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

std::wstring FinalPathOf(HANDLE file) {
  wchar_t local[kFinalPathChars];
  DWORD got = GetFinalPathNameByHandleW(file, local, kFinalPathChars, 0);
  if (got == 0) return std::wstring();
  // On success the count leaves out the NUL, so 259 characters are the most that fit here. A path
  // of 300 gives 301, the size the second call is made with.
  if (got < kFinalPathChars) return std::wstring(local, got);
  // Too small: got is the size needed, the NUL included.
  if (got > kFinalPathLimit) return std::wstring();
  std::unique_ptr<wchar_t[]> large(new (std::nothrow) wchar_t[got]);
  if (!large) return std::wstring();
  DWORD again = GetFinalPathNameByHandleW(file, large.get(), got, 0);
  if (again == 0 || again >= got) return std::wstring();  // grew meanwhile, or failed
  return std::wstring(large.get(), again);
}

FileInfo::FileInfo(const std::wstring& path) : m_path(path), m_information() { Fill(); }

bool FileInfo::Fill() {
  UniqueHandle file(CreateFileW(m_path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file) return false;
  std::wstring finalPath = FinalPathOf(file.Get());
  // For "C:\dir\" this compares "dir" with an empty text and refuses. A link whose target has
  // another name is refused as well, since the final path is the target's. When no final path can
  // be had, the check is skipped.
  if (!finalPath.empty() && LastPathComponent(finalPath) != LastPathComponent(m_path)) return false;
  BY_HANDLE_FILE_INFORMATION information;
  if (!GetFileInformationByHandle(file.Get(), &information)) return false;
  // Stored only once every step has succeeded, so a failed call leaves the record as it was.
  m_information = information;
  return true;
}

bool FileInfo::EnumerateStreams() {
  static const NtQueryInformationFileFn query = ResolveNtQueryInformationFile();
  m_streams.clear();
  if (query == nullptr) return false;
  UniqueHandle file(CreateFileW(m_path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file) return false;

  std::unique_ptr<unsigned char[]> buffer;
  ULONG bytes = 0;
  LONG status = 0;
  do {
    // The sizes tried are 1024, 2048 and so on; the 256th try, with 262144 bytes, is the last, and
    // an overflow there ends in false.
    if (bytes >= kStreamBufferLimit) return false;
    bytes += kStreamBufferStep;
    // Zeroed, because the walk below is given the whole size and not the count the query wrote.
    buffer.reset(new (std::nothrow) unsigned char[bytes]());
    if (!buffer) return false;
    IoStatusBlock io = {};
    status = query(file.Get(), &io, buffer.get(), bytes, kFileStreamInformation);
  } while (status == kStatusBufferOverflow);
  file.Reset();
  if (status != 0) return false;

  WalkStreamInformation(buffer.get(), bytes, &m_streams);
  return true;
}

}  // namespace ssio
