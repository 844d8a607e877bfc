#pragma once
// A module's FileVersion, read from its version resource without
// VERSION.dll: that DLL is not a KnownDLL, so a doctor run from a downloads
// folder would load whatever VERSION.dll lies beside it. The file is mapped
// as data (no code of it runs, nothing it imports is loaded).
#include <cstddef>
#include <string>

namespace ssio::doctor {

// "2.4.3" from the fixed part of the resource, or empty when there is none.
std::wstring FileVersionText(const std::wstring& path);

// The same from the bytes of a VS_VERSIONINFO block.
std::wstring VersionFromResource(const void* block, size_t size);

// Who made a file, from the string table of the same resource: its
// CompanyName and ProductName, empty when absent.
struct FileMaker {
  std::wstring company;
  std::wstring product;
};
FileMaker FileMakerOf(const std::wstring& path);
FileMaker MakerFromResource(const void* block, size_t size);

}  // namespace ssio::doctor
