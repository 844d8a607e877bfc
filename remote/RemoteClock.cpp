#include "remote/RemoteClock.h"

namespace ssio {

uint64_t SteadyMs() noexcept {
  // The frequency is fixed at boot; reading it each time costs no more than
  // keeping it, and keeps this free of a static.
  LARGE_INTEGER frequency, counter;
  if (!QueryPerformanceFrequency(&frequency) || frequency.QuadPart <= 0) return GetTickCount64();
  QueryPerformanceCounter(&counter);
  const uint64_t ticks = uint64_t(counter.QuadPart), perSecond = uint64_t(frequency.QuadPart);
  return ticks / perSecond * 1000 + ticks % perSecond * 1000 / perSecond;
}

DWORD SteadyClock::RealWaitMs(uint64_t untilMs, uint64_t nowMs) {
  if (untilMs == UINT64_MAX) return INFINITE;
  if (untilMs <= nowMs) return 0;
  // A sleep may end a little early by the counter's measure: one more
  // millisecond so that the time is reached, never short of it.
  const uint64_t wait = untilMs - nowMs + 1;
  return wait >= INFINITE ? INFINITE - 1 : DWORD(wait);
}

}  // namespace ssio
