/*
 * Checks the conversions that print raw bytes as hex digits. %H and %h take a bare pointer and
 * read exactly twenty bytes from it, while %B takes a ByteRange and reads from its first pointer
 * up to its second. A null argument prints nothing in all three.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "FormatHelpers.h"

namespace ssio::test {
namespace {

TEST(DigestPrint, TwentyBytesAsFortyDigits) {
  uint8_t digest[20];
  for (int i = 0; i < 20; ++i) digest[i] = static_cast<uint8_t>(i);
  digest[19] = 0xAB;
  EXPECT_EQ(N("%H", digest), "000102030405060708090A0B0C0D0E0F101112AB");
  EXPECT_EQ(N("%h", digest), "000102030405060708090a0b0c0d0e0f101112ab");
  EXPECT_EQ(N("%-50.3H|", digest), "000102030405060708090A0B0C0D0E0F101112AB|") << "width and precision ignored";
  EXPECT_EQ(W(L"%h", digest), L"000102030405060708090a0b0c0d0e0f101112ab");
  EXPECT_EQ(N("[%H%h]", static_cast<const uint8_t*>(nullptr), static_cast<const uint8_t*>(nullptr)), "[]");
}

TEST(DigestPrint, ByteVectorShowsAtMost1024Bytes) {
  std::vector<uint8_t> bytes(2000);
  // The cast keeps the low byte, so bytes 0 to 3 are 0, 7, 14 and 21, which print as 00070E15.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
  const ByteRange range{bytes.data(), bytes.data() + bytes.size()};
  const std::string text = N("%B", &range);
  // 2000 bytes are cut to 1024, at two digits each.
  ASSERT_EQ(text.size(), 2048u);
  EXPECT_EQ(text.substr(0, 8), "00070E15");
  EXPECT_EQ(text.substr(2046), "F9");  // byte 1023: 1023 * 7 = 0x1BF9

  const uint8_t two[] = {0x0A, 0xFF};
  const ByteRange small{two, two + 2};
  const ByteRange empty{two, two};
  EXPECT_EQ(N("%B|%B|%B", &small, &empty, static_cast<const ByteRange*>(nullptr)), "0AFF||");
}

}  // namespace
}  // namespace ssio::test
