/*
 * Checks the conversion of file times to 32-bit Unix seconds at both ends of its range and just
 * outside it.
 */
#include "fs/TimeConversion.h"

#include <gtest/gtest.h>

#include "fs/FsTestSupport.h"

namespace ssio {
namespace {

TEST(TimeConversion, FileTimesBecomeWholeSecondsSince1970) {
  const uint64_t cases[] = {0, 1, 1700000000, 4294967295ull};
  for (uint64_t seconds : cases) {
    // Starts nonzero, so the case of 0 passes only if the result is really written.
    uint32_t converted = 12345;
    ASSERT_TRUE(FileTimeToUnixSeconds(test::UnixSecondsToFileTime(seconds), &converted)) << seconds;
    EXPECT_EQ(converted, seconds);
  }
  FILETIME almost = test::UnixSecondsToFileTime(1700000000);
  // One 100 ns unit short of a second; the sum fits the low half, so nothing carries.
  almost.dwLowDateTime += 9999999;  // less than a second more: cut, not rounded
  uint32_t converted = 0;
  ASSERT_TRUE(FileTimeToUnixSeconds(almost, &converted));
  EXPECT_EQ(converted, 1700000000u);
}

TEST(TimeConversion, TimesOutsideTheRangeAreRefused) {
  uint32_t converted = 7;
  EXPECT_FALSE(FileTimeToUnixSeconds(FILETIME{0, 0}, &converted));  // 1601
  // 2^32, which would wrap to 0.
  EXPECT_FALSE(FileTimeToUnixSeconds(test::UnixSecondsToFileTime(4294967296ull), &converted));
  EXPECT_EQ(converted, 7u);
}

}  // namespace
}  // namespace ssio
