/*
 * Turns a list file into paths, and a typed path into the full form Explorer uses. ReadPathList
 * opens and bounds the file, DecodePathList picks the encoding from the first bytes, and
 * SplitLines adds one path for each line that is not blank. Paths are appended and the vector is
 * never cleared, so pass an empty one if the "holds no path" error is to speak for this file
 * alone.
 */
#include "doctor/PathInput.h"

#include <windows.h>

#include "doctor/Console.h"
#include "doctor/InputFile.h"
#include "win/UniqueHandle.h"

namespace ssio::doctor {
namespace {

void SplitLines(const std::wstring& text, std::vector<std::wstring>& paths) {
  size_t from = 0;
  while (from < text.size()) {
    size_t end = text.find(L'\n', from);
    if (end == std::wstring::npos) end = text.size();
    std::wstring line = text.substr(from, end - from);
    // Steps over the newline; after a last line without one this passes the end and stops the
    // loop.
    from = end + 1;
    // As Explorer's "Copy as path" writes a line: in quotes, maybe indented.
    size_t first = line.find_first_not_of(L" \t\r"), last = line.find_last_not_of(L" \t\r");
    if (first == std::wstring::npos) continue;
    line = line.substr(first, last - first + 1);
    // The length test keeps a lone quote from counting as both the opening and the closing one.
    if (line.size() >= 2 && line.front() == L'"' && line.back() == L'"') line = line.substr(1, line.size() - 2);
    if (!line.empty()) paths.push_back(line);
  }
}

}  // namespace

bool DecodePathList(const std::string& bytes, std::vector<std::wstring>& paths, std::wstring& error) {
  const bool little = bytes.compare(0, 2, "\xFF\xFE") == 0;
  const bool big = bytes.compare(0, 2, "\xFE\xFF") == 0;
  if (little || big) {
    if (bytes.size() % 2 != 0) {
      error = L"it starts as UTF-16 (a byte-order mark) but has an odd number of bytes";
      return false;
    }
    std::wstring text;
    // Starts at 2, past the mark.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
      unsigned char a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
      // Little endian 41 00 and big endian 00 41 both give 0x0041. The bytes are unsigned so that
      // those from 0x80 up do not sign-extend.
      text += static_cast<wchar_t>(little ? a | (b << 8) : (a << 8) | b);
    }
    SplitLines(text, paths);
    return true;
  }
  // A mark left in place would become the first character of the first path.
  size_t from = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  // An empty text is valid and adds no path; MultiByteToWideChar would report a length of 0 as an
  // error.
  if (bytes.size() > from) {
    // UTF-16 without a mark has a zero byte in nearly every ASCII character.
    if (bytes.find('\0', from) != std::string::npos) {
      error = L"it holds zero bytes: UTF-16 without a byte-order mark? Save it as UTF-8 or as UTF-16 with one";
      return false;
    }
    // This call only measures, and its flag makes malformed UTF-8 fail instead of being replaced.
    // The second call converts bytes already checked, so it needs no flag.
    int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data() + from, int(bytes.size() - from),
                                     nullptr, 0);
    if (length == 0) {
      error = L"it is not UTF-8 (nor UTF-16 with a byte-order mark)";
      return false;
    }
    std::wstring text(size_t(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, bytes.data() + from, int(bytes.size() - from), &text[0], length);
    SplitLines(text, paths);
  }
  return true;
}

bool ReadPathList(const std::wstring& file, std::vector<std::wstring>& paths, std::wstring& error) {
  // A list a user can change is input: never read through a link planted there.
  UniqueHandle handle;
  DWORD opened = OpenInputFile(file, handle);
  if (opened != ERROR_SUCCESS) {
    error = L"cannot open " + Visible(file) + L": " +
            (opened == kInputIsLink     ? std::wstring(L"it is a link or a file with more than one name, which the "
                                                       L"doctor does not read through")
             : opened == ERROR_DIRECTORY ? std::wstring(L"it is a folder")
                                         : ErrorText(opened));
    return false;
  }
  LARGE_INTEGER size = {};
  if (!GetFileSizeEx(handle.Get(), &size)) {
    error = L"cannot read " + file + L": " + ErrorText(GetLastError());
    return false;
  }
  // A list of paths is small; refuse anything that is clearly not one.
  if (size.QuadPart > 64 * 1024 * 1024) {
    error = file + L" is not a list of paths (over 64 MiB)";
    return false;
  }
  // The 64 MiB limit keeps this allocation modest and the size within the DWORD and int casts that
  // follow.
  std::string bytes(size_t(size.QuadPart), '\0');
  DWORD got = 0;
  if (!bytes.empty() && !ReadFile(handle.Get(), &bytes[0], DWORD(bytes.size()), &got, nullptr)) {
    error = L"cannot read " + file + L": " + ErrorText(GetLastError());
    return false;
  }
  // Drops the tail if the read returned fewer bytes than the size promised.
  bytes.resize(got);
  std::wstring why;
  if (!DecodePathList(bytes, paths, why)) {
    error = L"cannot read the paths in " + Visible(file) + L": " + why;
    return false;
  }
  if (paths.empty()) {
    error = Visible(file) + L" holds no path: write one path a line (Explorer's \"Copy as path\" gives them)";
    return false;
  }
  return true;
}

std::wstring ExplorerForm(const std::wstring& path) {
  if (path.empty() || path.size() > MAX_PATH * 4 || path.compare(0, 4, L"\\\\?\\") == 0) return path;
  std::wstring slashed = path;
  for (wchar_t& c : slashed)
    if (c == L'/') c = L'\\';
  // With no buffer the result counts the terminating null, and the second call's does not:
  // "C:\Sync" gives 8, then 7, so the resize drops the null.
  DWORD length = GetFullPathNameW(slashed.c_str(), 0, nullptr, nullptr);
  if (length == 0) return slashed;
  std::wstring full(length, L'\0');
  length = GetFullPathNameW(slashed.c_str(), length, &full[0], nullptr);
  full.resize(length);
  // A trailing backslash (C:\Sync\) names the same folder; Explorer gives
  // it without one, except for a drive's root.
  if (full.size() > 3 && full.back() == L'\\') full.pop_back();
  // If the second call fails its length is 0, and the path with its slashes turned is returned.
  return full.empty() ? slashed : full;
}

}  // namespace ssio::doctor
