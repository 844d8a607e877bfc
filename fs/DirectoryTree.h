#pragma once
// A directory tree made or removed whole: the folder handle's Create and
// recursive Delete.
#include <string>

namespace ssio {

// Deletes directory with its content: files (read-only ones too), folders
// depth first, and junctions or directory links inside it, which are
// removed without being entered. True when directory itself is gone. An
// empty path, or one of separators only, is refused with ERROR_INVALID_NAME:
// its search pattern would name the root of the current drive.
bool DeleteTree(const std::wstring& directory);

// Creates every directory whose path is a prefix of path ending just before
// a backslash; a last component without a backslash after it is not
// created. Existing directories are fine. Creation starts after the drive
// root, after the server and share of a UNC path, and after the long-path
// prefixes; a UNC path without both server and share gives false at once.
bool CreateDirectories(const std::wstring& path);

}  // namespace ssio
