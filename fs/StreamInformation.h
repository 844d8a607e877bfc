#pragma once
// The walk over FILE_STREAM_INFORMATION records, the answer of
// NtQueryInformationFile class 22: entries one after another, each with the
// offset of the next (0 for the last), its name length in bytes, its size,
// its allocation size and its UTF-16 name ":name:$DATA".
//
// OS-free (no Windows headers), so it is tested on buffers built by hand.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ssio {

struct StreamEntry {
  std::wstring name;  // without the leading colon and the ":$DATA" suffix
  uint64_t size = 0;
};

constexpr size_t kStreamInformationHeaderBytes = 24;

// Appends the named streams of non-zero size found in buffer, in buffer
// order; the unnamed main stream ("::$DATA") never appears. The walk stops
// at an entry that does not fit in the buffer and never reads past its end,
// whatever the offsets and lengths say.
void WalkStreamInformation(const unsigned char* buffer, size_t bytes, std::vector<StreamEntry>* streams);

}  // namespace ssio
