// The log's clock in the time zone this process happens to run in: the
// current time, and the text of a calendar time.
#include "log/Clock.h"

#include <gtest/gtest.h>

#include "fs/TimeConversion.h"

namespace ssio::test {
namespace {

SYSTEMTIME Calendar(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second) {
  SYSTEMTIME time = {};
  time.wYear = year;
  time.wMonth = month;
  time.wDay = day;
  time.wHour = hour;
  time.wMinute = minute;
  time.wSecond = second;
  // GetDateFormat checks the day of the week against the date.
  FILETIME fileTime;
  SystemTimeToFileTime(&time, &fileTime);
  FileTimeToSystemTime(&fileTime, &time);
  return time;
}

TEST(Clock, CurrentUnixSecondsMatchesTheSystemClock) {
  FILETIME before;
  GetSystemTimeAsFileTime(&before);
  uint64_t seconds = CurrentUnixSeconds();
  FILETIME after;
  GetSystemTimeAsFileTime(&after);
  auto toUnix = [](const FILETIME& t) {
    return ((static_cast<uint64_t>(t.dwHighDateTime) << 32 | t.dwLowDateTime) / kFileTimeTicksPerSecond) - kFileTimeEpochOffsetSeconds;
  };
  EXPECT_GE(seconds, toUnix(before));
  EXPECT_LE(seconds, toUnix(after));
}

struct StampCase {
  SYSTEMTIME time;
  const char* text;
};

TEST(Clock, TimestampHasLeadingZerosAndATwentyFourHourClock) {
  const StampCase cases[] = {
      {Calendar(2024, 1, 2, 3, 4, 5), "2024-01-02 03:04:05"},
      {Calendar(2024, 5, 6, 13, 5, 9), "2024-05-06 13:05:09"},
      {Calendar(1999, 12, 31, 23, 59, 59), "1999-12-31 23:59:59"},
      {Calendar(2000, 2, 29, 12, 0, 0), "2000-02-29 12:00:00"},
      {Calendar(1970, 1, 1, 0, 0, 0), "1970-01-01 00:00:00"},
  };
  for (const StampCase& c : cases) EXPECT_EQ(FormatLocalTimestamp(c.time), c.text);
}

TEST(Clock, AnImpossibleDateLeavesOnlyTheTime) {
  SYSTEMTIME time = Calendar(2024, 1, 2, 3, 4, 5);
  time.wMonth = 13;
  EXPECT_EQ(FormatLocalTimestamp(time), "03:04:05");
}

TEST(Clock, LocalTimeRoundTripsThroughTheSystemConversion) {
  // Whatever the zone: the calendar time of the current seconds is what the
  // system itself gives for the current moment, to the second.
  SYSTEMTIME local;
  GetLocalTime(&local);
  SYSTEMTIME converted = UnixSecondsToLocalTime(CurrentUnixSeconds());
  local.wMilliseconds = 0;
  std::string expected = FormatLocalTimestamp(local);
  std::string actual = FormatLocalTimestamp(converted);
  // The second may tick over between the two reads.
  if (actual != expected) {
    GetLocalTime(&local);
    expected = FormatLocalTimestamp(local);
  }
  EXPECT_EQ(actual, expected);
}

}  // namespace
}  // namespace ssio::test
