#pragma once
// The one stop for programming errors: writes
// "\nassert failed ..\<unit>:<line> (33816579)\n" to stderr and ends the
// process at once. Bad input must never reach it.

namespace ssio {

// 2.4.3 packed as 0x02040003; printed so a report names the build.
constexpr int kPackedVersion = 0x02040003;
constexpr int kAssertExitCode = 3;

[[noreturn]] void AssertStop(const char* unit, int line);

}  // namespace ssio

// unit is the bare source unit name, such as "Handle".
#define SSIO_ASSERT(condition, unit, line) \
  do {                                     \
    if (!(condition)) ::ssio::AssertStop(unit, line); \
  } while (0)
