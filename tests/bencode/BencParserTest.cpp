// The tokenizer: codes, where each token's content lies, and what it
// consumes.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "bencode/BencParser.h"

namespace ssio {
namespace {

using namespace std::string_literals;

struct Token {
  int code;
  long long data;  // offset into the input; -1 for null
  int32_t length;
  bool operator==(const Token& o) const { return code == o.code && data == o.data && length == o.length; }
};

std::ostream& operator<<(std::ostream& os, const Token& t) {
  return os << "{" << t.code << ", " << t.data << ", " << t.length << "}";
}

// Tokens up to and including the first end of input or error.
std::vector<Token> Tokens(const std::string& text) {
  const uint8_t* begin = reinterpret_cast<const uint8_t*>(text.data());
  BencParser parser(begin, begin + text.size());
  std::vector<Token> tokens;
  for (;;) {
    const uint8_t* data = reinterpret_cast<const uint8_t*>(&tokens);  // must be overwritten or ignored
    int32_t length = -7;
    int code = parser.NextToken(data, length);
    if (code == kBencTokenEndOfInput) {
      tokens.push_back({code, -1, length});
      return tokens;
    }
    tokens.push_back({code, data ? data - begin : -1, length});
    if (code == kBencTokenError) return tokens;
  }
}

struct TokenCase {
  std::string input;
  std::vector<Token> tokens;
};

void CheckAll(std::initializer_list<TokenCase> cases) {
  for (const TokenCase& c : cases) EXPECT_EQ(Tokens(c.input), c.tokens) << "input \"" << c.input << '"';
}

const int E = kBencTokenError, I = kBencTokenInteger, S = kBencTokenString, L = kBencTokenList,
          D = kBencTokenDictionary, C = kBencTokenEnd, Z = kBencTokenEndOfInput;

TEST(BencParser, ReadsTokens) {
  CheckAll({
    {"", {{Z, -1, 0}}},
    {"lde", {{L, 1, 0}, {D, 2, 0}, {C, 3, 0}, {Z, -1, 0}}},
    {"i42e", {{I, 1, 2}, {Z, -1, 0}}},
    {"ie", {{I, 1, 0}, {Z, -1, 0}}},
    // Unterminated: the rest of the input is the integer's text.
    {"i12", {{I, 1, 2}, {Z, -1, 0}}},
    {"i", {{I, 1, 0}, {Z, -1, 0}}},
    {"i-x e4:spam", {{I, 1, 3}, {S, 7, 4}, {Z, -1, 0}}},
    {"4:spam", {{S, 2, 4}, {Z, -1, 0}}},
    {"0:", {{S, 2, 0}, {Z, -1, 0}}},
    {"0:0:", {{S, 2, 0}, {S, 4, 0}, {Z, -1, 0}}},
    {"007:abcdefg", {{S, 4, 7}, {Z, -1, 0}}},
    {"3:a\0c"s, {{S, 2, 3}, {Z, -1, 0}}},
    {"4:abc", {{E, -1, 0}}},
    {"3", {{E, -1, 0}}},
    {"3x:abc", {{E, -1, 0}}},
    {"-1:a", {{E, -1, 0}}},
    {"2147483648:x", {{E, -1, 0}}},
    {"99999999999999999999:x", {{E, -1, 0}}},
    {" ", {{E, -1, 0}}},
    {"x", {{E, -1, 0}}},
    {"\0"s, {{E, -1, 0}}},
    {"le:", {{L, 1, 0}, {C, 2, 0}, {E, -1, 0}}}});
}

// An error consumes the byte, so a caller that ignored it would go on; the
// parse never does.
TEST(BencParser, ErrorByteStaysConsumed) {
  const std::string text = "xi1e";
  const uint8_t* begin = reinterpret_cast<const uint8_t*>(text.data());
  BencParser parser(begin, begin + text.size());
  const uint8_t* data = nullptr;
  int32_t length = 0;
  EXPECT_EQ(parser.NextToken(data, length), kBencTokenError);
  EXPECT_EQ(parser.Position(), begin + 1);
  EXPECT_EQ(parser.NextToken(data, length), kBencTokenInteger);
  EXPECT_EQ(parser.Position(), begin + 4);
}

TEST(BencParser, PositionPastEndIsAnError) {
  const uint8_t text[] = "le";
  BencParser parser(text + 2, text + 1);
  const uint8_t* data = nullptr;
  int32_t length = 5;
  EXPECT_EQ(parser.NextToken(data, length), kBencTokenError);
  EXPECT_EQ(length, 0);
}

TEST(BencParser, StringStopsAtTheRangeEnd) {
  // The digits and content go on past the range; only the range counts.
  const std::string text = "5:abcdefgh";
  const uint8_t* begin = reinterpret_cast<const uint8_t*>(text.data());
  for (size_t end = 0; end < 7; ++end) {
    BencParser parser(begin, begin + end);
    const uint8_t* data = nullptr;
    int32_t length = 0;
    int code = parser.NextToken(data, length);
    EXPECT_EQ(code, end == 0 ? kBencTokenEndOfInput : kBencTokenError) << end;
  }
  BencParser parser(begin, begin + 7);
  const uint8_t* data = nullptr;
  int32_t length = 0;
  EXPECT_EQ(parser.NextToken(data, length), kBencTokenString);
  EXPECT_EQ(length, 5);
  EXPECT_EQ(parser.Position(), begin + 7);
}

}  // namespace
}  // namespace ssio
