#pragma once
// Helpers shared by the file-system tests: platform probes that decide
// whether a behaviour can be observed here, and small file utilities.
#include <windows.h>

#include <cstdint>
#include <string>

namespace ssio::test {

// Whether opening a read-only file for writing fails with
// ERROR_ACCESS_DENIED. Wine running as root opens it anyway.
bool PlatformRefusesWritesToReadOnlyFiles(const std::wstring& scratchFolder);

// The status NtQueryInformationFile gives for the stream list (class 22) of
// path; Wine answers STATUS_NOT_IMPLEMENTED.
LONG StreamListingStatus(const std::wstring& path);
constexpr LONG kStatusNotImplementedForTests = static_cast<LONG>(0xC0000002);

// Whether the file system here holds an item (a file, or a stream "F:s")
// of size bytes: made at path with the system calls alone, then deleted.
bool PlatformHoldsItemOfSize(const std::wstring& path, uint64_t size);

bool SetReadOnly(const std::wstring& path, bool readOnly);
bool IsReadOnly(const std::wstring& path);
bool Exists(const std::wstring& path);

// Makes link a junction (or, failing that, a directory symbolic link) to
// target; false when the platform cannot make either (Wine: FSCTL_SET_
// REPARSE_POINT is not supported and CreateSymbolicLinkW makes nothing).
bool MakeDirectoryLink(const std::wstring& link, const std::wstring& target);
// A symbolic link to a file; false when the platform cannot make one.
bool MakeFileLink(const std::wstring& link, const std::wstring& target);

// Sets the last-write time of path; true on success.
bool SetLastWriteTime(const std::wstring& path, const FILETIME& time);
// Seconds since 1970 as a FILETIME.
FILETIME UnixSecondsToFileTime(uint64_t seconds);

// The death-test pattern of the assertion stop's line for unit:line, with
// the build's version packed as major << 24 | minor << 16 | patch (2.4.3
// prints 33816579).
std::string AssertStopPattern(const char* unit, int line);

}  // namespace ssio::test
