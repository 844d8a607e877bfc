// The clock in a known time zone. Wine takes the zone from TZ when the
// process starts (a child made with CreateProcess does not get a new one),
// so ctest runs this program once per zone with TZ set; see CMakeLists.txt.
// Only zones without summer time: FileTimeToLocalFileTime applies the bias
// in force now, not the one of the converted moment.
#include "log/Clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace ssio::test {
namespace {

struct ZoneCase {
  const char* zone;
  uint64_t seconds;
  const char* local;
};

const ZoneCase kCases[] = {
    {"UTC0", 0, "1970-01-01 00:00:00"},
    {"UTC0", 1700000000, "2023-11-14 22:13:20"},
    {"UTC0", 4294967295u, "2106-02-07 06:28:15"},
    {"CET-1", 0, "1970-01-01 01:00:00"},
    {"CET-1", 1700000000, "2023-11-14 23:13:20"},
};

TEST(ClockTimeZone, LocalTimeOfKnownSeconds) {
  const char* zone = std::getenv("TZ");
  ASSERT_NE(zone, nullptr) << "run with TZ set to one of the zones of the table";
  int checked = 0;
  for (const ZoneCase& c : kCases) {
    if (std::string(zone) != c.zone) continue;
    EXPECT_EQ(FormatLocalTimestamp(UnixSecondsToLocalTime(c.seconds)), c.local) << c.seconds;
    ++checked;
  }
  EXPECT_GT(checked, 0) << "no cases for TZ=" << zone;
}

}  // namespace
}  // namespace ssio::test
