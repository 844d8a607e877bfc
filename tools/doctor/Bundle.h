#pragma once
// A support bundle: what the doctor says (slots, why over the paths given,
// the log's state and last lines), the versions and our registry entries,
// as text and JSON, in one zip file or a new folder, so a user can send one
// file. It holds names and settings, never the content of a user's files.
#include <string>
#include <vector>

namespace ssio::doctor {

struct BundleFile {
  std::wstring name;  // slots.txt, why.json, ...
  std::string bytes;
};

// The files, each made by running this doctor again with its output taken.
std::vector<BundleFile> GatherBundle(const std::vector<std::wstring>& paths);

// A zip archive of the files, stored (no compression: the texts are small
// and any unzip reads it).
std::string ZipStored(const std::vector<BundleFile>& files);

// Writes the bundle to out: a .zip name gets one archive (an existing one
// only when replace), anything else is made as a new folder. The error, or
// ERROR_SUCCESS.
unsigned long WriteBundle(const std::wstring& out, const std::vector<BundleFile>& files, bool replace);

}  // namespace ssio::doctor
