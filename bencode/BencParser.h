#pragma once
// The bencode tokenizer behind BencEntity::Parse.
#include <cstdint>

namespace ssio {

enum BencToken : int {
  kBencTokenError = 0,       // a byte that starts no token, or a malformed string
  kBencTokenInteger = 1,     // data: first byte after the i; length: bytes before the e
  kBencTokenString = 2,      // data: first content byte; length: the string's length
  kBencTokenList = 3,        // data: the byte after the l
  kBencTokenDictionary = 4,  // data: the byte after the d
  kBencTokenEnd = 5,         // data: the byte after the e
  kBencTokenEndOfInput = 6,  // data not set
};

class IBencParser {
 public:
  virtual ~IBencParser();
  // Reads the next token and returns its code; data and length describe its
  // content (see BencToken). length is 0 except for integers and strings.
  virtual int NextToken(const uint8_t*& data, int32_t& length) = 0;
};

// Reads from the caller's buffer, which must stay valid and unchanged while
// the parser is in use; nothing is copied out of it.
// Final, so the parse calls NextToken directly.
class BencParser final : public IBencParser {
 public:
  BencParser(const uint8_t* begin, const uint8_t* end) noexcept : m_position(begin), m_end(end) {}
  int NextToken(const uint8_t*& data, int32_t& length) override;

  const uint8_t* Position() const noexcept { return m_position; }

 private:
  int ReadString(const uint8_t*& data, int32_t& length) noexcept;
  void ReadInteger(const uint8_t*& data, int32_t& length) noexcept;

  const uint8_t* m_position;
  const uint8_t* m_end;
};

}  // namespace ssio
