#pragma once
// Opening and renaming inside a folder that was opened and checked first.
// A name opened relative to a folder handle (NtCreateFile with a root
// directory) lands in that folder whatever its path names by now, so a
// folder swapped for a link after the check cannot steer the open; and a
// single name below it can only be redirected by a reparse point on the name
// itself, which FILE_OPEN_REPARSE_POINT opens instead of following. (Wine
// finds a root folder again by its path: a caller that must not follow a
// folder swapped meanwhile checks that the path still leads to it.)
#include <windows.h>

#include <cstddef>
#include <string>

namespace ssio {

// The NTSTATUS values the callers tell apart.
constexpr LONG kStatusSuccess = 0;
constexpr LONG kStatusNoSuchFile = static_cast<LONG>(0xC000000F);
constexpr LONG kStatusObjectNameNotFound = static_cast<LONG>(0xC0000034);
constexpr LONG kStatusObjectNameCollision = static_cast<LONG>(0xC0000035);
// Given when ntdll lacks the function.
constexpr LONG kStatusProcedureNotFound = static_cast<LONG>(0xC000007A);

// NtCreateFile options (ntifs.h), spelled here because the SDK headers of
// every toolchain do not carry them.
constexpr ULONG kFileOpen = 1;
constexpr ULONG kFileCreate = 2;
constexpr ULONG kOptionDirectory = 0x00000001;
constexpr ULONG kOptionSynchronousIo = 0x00000020;
constexpr ULONG kOptionNonDirectory = 0x00000040;
constexpr ULONG kOptionOpenReparsePoint = 0x00200000;

// name (chars units, no terminator needed) opened inside folder, never
// following a reparse point on it: disposition kFileOpen or kFileCreate,
// options ORed with synchronous I/O and kOptionOpenReparsePoint. The handle,
// or INVALID_HANDLE_VALUE with the NTSTATUS in status.
HANDLE OpenInFolder(HANDLE folder, const wchar_t* name, size_t chars, ACCESS_MASK access, ULONG disposition,
                    ULONG options, LONG& status);

// Renames the file of handle (opened with DELETE access) to name inside
// folder, never replacing an existing item. The NTSTATUS.
LONG RenameInFolder(HANDLE file, HANDLE folder, const wchar_t* name, size_t chars);

// path in the form FinalPathOf (fs/FileInfo.h) gives: \\?\ before a drive path, \\?\UNC
// and a backslash in place of the two of a share; a \\?\ path as it is.
std::wstring ExtendedPathForm(const std::wstring& path);

// Whether two final paths name the same item: NTFS names match without
// regard to case.
bool SamePathText(const std::wstring& a, const std::wstring& b);

// Whether two open handles are on the same file (volume and file index).
bool SameFile(HANDLE a, HANDLE b);

}  // namespace ssio
