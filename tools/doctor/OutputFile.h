#pragma once
// A file (or a new folder) the doctor writes at a path a user named, made
// so that a link planted at that path, or at any folder on the way to it,
// cannot steer the write elsewhere: the parent folder is opened without
// following a reparse point and refused unless its final path is the one
// asked for; the file is then created inside that folder's handle (never
// by path), an existing one opened without following a link, and either is
// refused unless it is a plain file with one name whose final path is the
// path asked for (Wine shows a unix link as a plain file; its final path is
// the target's). A file made here and then refused is deleted by handle.
#include <windows.h>

#include <string>

#include "win/UniqueHandle.h"

namespace ssio::doctor {

// The error a refused output path gives.
constexpr DWORD kOutputIsLink = ERROR_CANT_RESOLVE_FILENAME;

// An open, empty file at path, or the error (kOutputIsLink when refused,
// ERROR_FILE_EXISTS for an existing file unless replace).
DWORD OpenOutputFile(const std::wstring& path, UniqueHandle& file, bool replace = true);

// Writes the bytes to a file opened as above.
DWORD WriteOutputFile(const std::wstring& path, const void* bytes, size_t size, bool replace = true);

// A new folder at path, made inside its checked parent; ERROR_ALREADY_EXISTS
// when something is there.
DWORD CreateOutputFolder(const std::wstring& path);

}  // namespace ssio::doctor
