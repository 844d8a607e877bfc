#pragma once
// The one stop for programming errors: writes
// "\nassert failed ..\<unit>:<line> (<packed version>)\n" to stderr (33816579
// for 2.4.3) and ends the process at once. Bad input must never reach it.

#include "ssio/Version.h"  // kPackedVersion, printed so a report names the build

namespace ssio {

constexpr int kAssertExitCode = 3;

[[noreturn]] void AssertStop(const char* unit, int line);

}  // namespace ssio

// unit is the bare source unit name, such as "Handle".
#define SSIO_ASSERT(condition, unit, line) \
  do {                                     \
    if (!(condition)) ::ssio::AssertStop(unit, line); \
  } while (0)
