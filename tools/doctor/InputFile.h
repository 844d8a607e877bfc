#pragma once
// A file the doctor reads at a path a user can change (the log, its .old, a
// list of paths): an administrator's doctor must not read through a link
// planted there and print what it points to. The file is opened without
// following a reparse point and refused unless it is a plain file with one
// name whose final path is the path asked for (Wine shows a unix link as a
// plain file; its final path is the target's).
#include <windows.h>

#include <string>

#include "win/UniqueHandle.h"

namespace ssio::doctor {

// The error a refused input path gives (a link, or a file with more names).
constexpr DWORD kInputIsLink = ERROR_CANT_RESOLVE_FILENAME;

// The open file, or the error: kInputIsLink, ERROR_DIRECTORY for a folder,
// ERROR_SHARING_VIOLATION when another process holds it without sharing.
DWORD OpenInputFile(const std::wstring& path, UniqueHandle& file);

// The same path with the \\?\ or \\?\UNC\ form taken off, and the full form
// of a path, for comparing what a handle names with what was asked.
std::wstring FinalPathOf(HANDLE handle);
std::wstring FullPathOf(const std::wstring& path);
bool SamePathText(const std::wstring& a, const std::wstring& b);

}  // namespace ssio::doctor
