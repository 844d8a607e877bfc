/*
 * Turns a raw buffer of chained, variable-length records into a list of stream names and sizes.
 * Each pass copies one record's fields, tests its name and size, then steps on by the record's own
 * relative offset.
 */
#include "fs/StreamInformation.h"

#include <cstring>

namespace ssio {

namespace {

template <class T>
T ReadField(const unsigned char* at) {
  // Copied bytewise because a record may start at any offset, aligned or not.
  T value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

constexpr size_t kDataSuffixChars = 6;  // ":$DATA"

}  // namespace

void WalkStreamInformation(const unsigned char* buffer, size_t bytes, std::vector<StreamEntry>* streams) {
  if (buffer == nullptr || streams == nullptr) return;
  size_t offset = 0;
  while (bytes - offset >= kStreamInformationHeaderBytes) {
    const unsigned char* entry = buffer + offset;
    uint32_t next = ReadField<uint32_t>(entry);
    uint32_t nameBytes = ReadField<uint32_t>(entry + 4);
    uint64_t streamSize = ReadField<uint64_t>(entry + 8);

    if (nameBytes != 0) {
      // A name longer than what is left of the buffer is cut at its end.
      size_t available = bytes - offset - kStreamInformationHeaderBytes;
      size_t units = (nameBytes < available ? nameBytes : available) / 2;
      std::wstring name;
      name.reserve(units);
      for (size_t i = 0; i < units; ++i) {
        uint16_t unit = ReadField<uint16_t>(entry + kStreamInformationHeaderBytes + 2 * i);
        if (unit == 0) break;
        name += static_cast<wchar_t>(unit);
      }
      // "::$DATA" has 7 characters and fails the length test; ":a:$DATA" has 8 and yields "a".
      if (name.size() > 1 + kDataSuffixChars && name.find(L":$DATA") != std::wstring::npos && streamSize != 0) {
        StreamEntry kept;
        kept.name = name.substr(1, name.size() - 1 - kDataSuffixChars);
        kept.size = streamSize;
        streams->push_back(kept);
      }
    }

    // Keeps offset <= bytes, so the unsigned subtraction in the loop condition cannot wrap.
    if (next == 0 || next > bytes - offset) break;
    offset += next;
  }
}

}  // namespace ssio
