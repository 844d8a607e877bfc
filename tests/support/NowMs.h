#pragma once
// Milliseconds by the performance counter: how the share tests and their
// benchmark time the module's calls against the wall clock.
#include <windows.h>

namespace ssio::test {

inline double NowMs() {
  LARGE_INTEGER frequency, counter;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&counter);
  return double(counter.QuadPart) * 1000.0 / double(frequency.QuadPart);
}

}  // namespace ssio::test
