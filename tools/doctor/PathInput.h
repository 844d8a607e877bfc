#pragma once
// Paths as a user gives them: typed, pasted, or listed in a file by a
// script or PowerShell (whose ">" writes UTF-16 with a byte-order mark).
#include <string>
#include <vector>

namespace ssio::doctor {

// The text of a path list: UTF-16 (little or big endian) with its byte-order
// mark, UTF-8 with or without one. False, with the reason in error, when the
// bytes are none of these.
bool DecodePathList(const std::string& bytes, std::vector<std::wstring>& paths, std::wstring& error);

// Reads FILE and decodes it as above.
bool ReadPathList(const std::wstring& file, std::vector<std::wstring>& paths, std::wstring& error);

// The path as Explorer would pass it: forward slashes as backslashes, a
// relative path made absolute against the current folder. \\?\ paths and
// paths longer than Windows can name are left as they are.
std::wstring ExplorerForm(const std::wstring& path);

}  // namespace ssio::doctor
