#include "text/AssertStop.h"

#include <cstdio>
#include <cstdlib>

namespace ssio {

void AssertStop(const char* unit, int line) {
  std::fprintf(stderr, "\nassert failed ..\\%s:%d (%d)\n", unit, line, kPackedVersion);
  std::fflush(stderr);
  // No unwinding and no atexit handlers: the state is already inconsistent.
  std::_Exit(kAssertExitCode);
}

}  // namespace ssio
