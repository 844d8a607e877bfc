#include "bencode/BencParser.h"

#include <cstddef>
#include <cstring>

namespace ssio {

IBencParser::~IBencParser() = default;

int BencParser::NextToken(const uint8_t*& data, int32_t& length) {
  length = 0;
  if (m_position == m_end) return kBencTokenEndOfInput;
  if (m_position > m_end) return kBencTokenError;
  uint8_t marker = *m_position++;
  int token;
  if (marker >= '0' && marker <= '9') {
    --m_position;
    token = ReadString(data, length);
  } else if (marker == 'i') {
    ReadInteger(data, length);
    token = kBencTokenInteger;
  } else if (marker == 'l' || marker == 'd' || marker == 'e') {
    data = m_position;
    token = marker == 'l' ? kBencTokenList : marker == 'd' ? kBencTokenDictionary : kBencTokenEnd;
  } else {
    data = nullptr;
    return kBencTokenError;
  }
  return data ? token : kBencTokenError;
}

int BencParser::ReadString(const uint8_t*& data, int32_t& length) noexcept {
  data = nullptr;
  // Saturates: any length beyond the remaining input fails alike, however
  // many digits it has.
  uint64_t value = 0;
  const uint64_t kSaturated = UINT64_MAX / 10 - 10;
  while (m_position < m_end && *m_position >= '0' && *m_position <= '9') {
    if (value < kSaturated) value = value * 10 + (*m_position - '0');
    ++m_position;
  }
  if (m_position == m_end || *m_position != ':') return kBencTokenError;
  ++m_position;
  uint64_t remaining = static_cast<uint64_t>(m_end - m_position);
  // The token length is 32-bit signed; a longer string cannot be described.
  if (value > remaining || value > INT32_MAX) return kBencTokenError;
  data = m_position;
  length = static_cast<int32_t>(value);
  m_position += value;
  return kBencTokenString;
}

void BencParser::ReadInteger(const uint8_t*& data, int32_t& length) noexcept {
  size_t available = static_cast<size_t>(m_end - m_position);
  // Record integers are a digit or two: look at the first bytes here, and
  // leave longer texts to memchr.
  const size_t nearby = available < 8 ? available : 8;
  const void* e = nullptr;
  for (size_t i = 0; i < nearby; ++i) {
    if (m_position[i] == 'e') {
      e = m_position + i;
      break;
    }
  }
  if (!e && available > nearby) e = std::memchr(m_position + nearby, 'e', available - nearby);
  size_t textLength = e ? static_cast<size_t>(static_cast<const uint8_t*>(e) - m_position) : available;
  // Only a text of 2 GiB or more does not fit the token length; it is an
  // error, as the record around it could never be valid.
  if (textLength > INT32_MAX) {
    data = nullptr;
    return;
  }
  data = m_position;
  length = static_cast<int32_t>(textLength);
  m_position += textLength;
  if (e) ++m_position;
}

}  // namespace ssio
