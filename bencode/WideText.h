#pragma once
// The one OS-facing piece of the bencode code: record strings are bytes,
// read as UTF-16 text by the probe (user names) and by ToWString.
#include <cstdint>
#include <string>

namespace ssio {

// Converts length bytes from UTF-8 (invalid sequences become U+FFFD, as the
// Windows converter does without flags); when that yields nothing, from
// the ANSI code page. The result ends at its first NUL. On Windows this is
// MultiByteToWideChar; elsewhere (the host fuzz build) a portable decoder
// that also produces UTF-16 units, with Latin-1 standing in for ANSI.
std::wstring WideFromBencBytes(const uint8_t* data, uint32_t length);

}  // namespace ssio
