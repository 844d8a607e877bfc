/*
 * Reads the fixed version numbers out of a module's version resource. FileVersionText maps the
 * file and finds the resource; VersionFromResource checks the block and formats the numbers.
 * Whatever is missing or malformed gives an empty string.
 */
#include "doctor/FileVersion.h"

#include <windows.h>

#include <cstring>

#include "win/UniqueHandle.h"

namespace ssio::doctor {

std::wstring VersionFromResource(const void* block, size_t size) {
  // VS_VERSIONINFO: wLength, wValueLength, wType, L"VS_VERSION_INFO\0",
  // padding to a 32-bit boundary, then VS_FIXEDFILEINFO.
  static const wchar_t kKey[] = L"VS_VERSION_INFO";
  const size_t keyOffset = 3 * sizeof(WORD);
  // Rounds up to a multiple of 4: 6 bytes of header and 32 of key make 38, so the value starts at
  // 40.
  const size_t valueOffset = (keyOffset + sizeof kKey + 3) & ~size_t(3);
  if (block == nullptr || size < valueOffset + sizeof(VS_FIXEDFILEINFO)) return std::wstring();
  const BYTE* bytes = static_cast<const BYTE*>(block);
  WORD length = 0, valueLength = 0;
  // Fields are copied out with memcpy, so the block need not be aligned.
  std::memcpy(&length, bytes, sizeof length);
  std::memcpy(&valueLength, bytes + sizeof(WORD), sizeof valueLength);
  // The block's own lengths are checked as well as size: it may not claim more than it was given,
  // nor too little to hold the fixed part.
  if (length > size || length < valueOffset + sizeof(VS_FIXEDFILEINFO) || valueLength < sizeof(VS_FIXEDFILEINFO))
    return std::wstring();
  if (std::memcmp(bytes + keyOffset, kKey, sizeof kKey) != 0) return std::wstring();
  VS_FIXEDFILEINFO fixed;
  std::memcpy(&fixed, bytes + valueOffset, sizeof fixed);
  if (fixed.dwSignature != 0xFEEF04BD) return std::wstring();
  // Each 32-bit field packs two numbers, high word first: 0x00020004 and 0x00030000 give 2.4.3.
  // The fourth number is left out.
  return std::to_wstring(HIWORD(fixed.dwFileVersionMS)) + L"." + std::to_wstring(LOWORD(fixed.dwFileVersionMS)) +
         L"." + std::to_wstring(HIWORD(fixed.dwFileVersionLS));
}

std::wstring FileVersionText(const std::wstring& path) {
  UniqueModule module(
      LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
  if (!module) return std::wstring();
  HRSRC found = FindResourceW(module.Get(), MAKEINTRESOURCEW(VS_VERSION_INFO), MAKEINTRESOURCEW(16) /* RT_VERSION */);
  if (found == nullptr) return std::wstring();
  HGLOBAL loaded = LoadResource(module.Get(), found);
  const void* block = loaded != nullptr ? LockResource(loaded) : nullptr;
  // A null block is turned away by the callee. The text is a copy, so it stays valid when module
  // is released on return.
  return VersionFromResource(block, SizeofResource(module.Get(), found));
}

}  // namespace ssio::doctor
