#pragma once
// A file the doctor writes at a path a user named, opened so that a link
// planted at that path cannot steer the write elsewhere: a new file is made
// with CREATE_NEW (which never follows a link, dangling or not), an
// existing one is opened without following a reparse point, and either is
// refused unless it is a plain file with one name whose final path is the
// path asked for (Wine shows a unix link as a plain file; its final path
// is the target's).
#include <windows.h>

#include <string>

#include "win/UniqueHandle.h"

namespace ssio::doctor {

// The error a refused output path gives.
constexpr DWORD kOutputIsLink = ERROR_CANT_RESOLVE_FILENAME;

// An open, empty file at path, or the error (kOutputIsLink when refused).
DWORD OpenOutputFile(const std::wstring& path, UniqueHandle& file);

// Writes the bytes to a file opened as above.
DWORD WriteOutputFile(const std::wstring& path, const void* bytes, size_t size);

}  // namespace ssio::doctor
