/*
 * Checks the text that the format helpers produce for network addresses. An IPv4 address goes in
 * as a 32-bit number, a NetAddress by pointer with or without its port, and an Ipv6Address by
 * value. The builders below fill the records, and the tables pair each result with its expected
 * text and a reason that is printed on failure. Width and precision mean something different for
 * each of the three forms, which is what most rows pin down.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "FormatHelpers.h"

namespace ssio::test {
namespace {

const uint32_t k192_168_0_1 = 0xC0A80001;  // host byte order

// Stores the IPv4 address in the IPv4-mapped layout: ten zero bytes from the initializer, two of
// 0xFF, then the four octets.
NetAddress Ipv4(uint8_t a, uint8_t b, uint8_t c, uint8_t d, uint16_t port) {
  NetAddress address{};
  address.family = 2;
  address.address[10] = 0xFF;
  address.address[11] = 0xFF;
  address.address[12] = a;
  address.address[13] = b;
  address.address[14] = c;
  address.address[15] = d;
  address.port = port;
  return address;
}

// Taking the array by reference fixes its length at 16, so a shorter one does not compile and the
// copy stays in bounds.
NetAddress Ipv6(const uint8_t (&bytes)[16], uint16_t port) {
  NetAddress address{};
  address.family = 23;  // anything but 2 is IPv6
  std::memcpy(address.address, bytes, 16);
  address.port = port;
  return address;
}

// Bytes 4 to 13 are zero, and byte 14 too, so groups three to seven collapse to "::" and the text
// is 2001:db8::1.
const uint8_t kDocumentation[16] = {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};

TEST(AddressPrint, DottedQuad) {
  const TextCase cases[] = {
      {N("%I", k192_168_0_1), "192.168.0.1", "most significant octet first"},
      {N("%03I", k192_168_0_1), "192.168.000.001", "0 pads each octet to the width"},
      {N("%15I|", k192_168_0_1), "192.168.0.1    |", "spaces on the right"},
      {N("%-15I|", k192_168_0_1), "192.168.0.1    |", "and with - too"},
      {N("%-020I|", k192_168_0_1), "192.168.000.001     |", "0 and -: 3 digits, then padded"},
      {N("%.2I", k192_168_0_1), "192.168.00.01", "precision per octet"},
      {N("%I", 0xFFFFFFFFu), "255.255.255.255", "all ones"},
  };
  for (const TextCase& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
}

TEST(AddressPrint, NetAddressWithAndWithoutPort) {
  const NetAddress v4 = Ipv4(10, 0, 0, 7, 8080);
  const NetAddress v6 = Ipv6(kDocumentation, 443);
  const TextCase cases[] = {
      {N("%A", &v4), "10.0.0.7:8080", "IPv4 with port"},
      {N("%a", &v4), "10.0.0.7", "IPv4 alone"},
      {N("%A", &v6), "[2001:db8::1]:443", "IPv6 in brackets with port"},
      {N("%a", &v6), "2001:db8::1", "IPv6 alone"},
      {N("%20A|", &v4), "10.0.0.7:8080       |", "width for the whole text"},
      {N("%03A", &v4), "10.0.0.7:8080", "0 and width do not reach the octets"},
      {N("%.3A", &v4), "010.000.000.007:8080", "precision for octets and port"},
      {N("%.5A", &v6), "[2001:db8::1]:00443", "precision for the port"},
      {N("%A", static_cast<const NetAddress*>(nullptr)), "<NULL>", "no record"},
  };
  for (const TextCase& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
}

TEST(AddressPrint, Ipv6ByValue) {
  Ipv6Address address;
  std::memcpy(address.bytes, kDocumentation, 16);
  Ipv6Address zero{};
  EXPECT_EQ(N("%V", address), "2001:db8::1");
  // Here blanks go on the left unless "-" is given: 11 characters in a width of 15 get four in
  // front.
  EXPECT_EQ(N("%15V|%-4V|", address, zero), "    2001:db8::1|::  |");
  // For this form precision cuts the finished text, here to its first four characters.
  EXPECT_EQ(N("%.4V", address), "2001");
  EXPECT_EQ(W(L"%V %d", address, 5), L"2001:db8::1 5") << "the argument is consumed whole";
}

}  // namespace
}  // namespace ssio::test
