#include "remote/RemoteClock.h"

namespace ssio {

uint64_t SteadyMs() noexcept {
  // For the few readings outside a clock object (a test's wait): the
  // frequency read each time keeps this free of a static.
  LARGE_INTEGER frequency, counter;
  if (!QueryPerformanceFrequency(&frequency) || frequency.QuadPart <= 0) return GetTickCount64();
  QueryPerformanceCounter(&counter);
  const uint64_t ticks = uint64_t(counter.QuadPart), perSecond = uint64_t(frequency.QuadPart);
  return ticks / perSecond * 1000 + ticks % perSecond * 1000 / perSecond;
}

SteadyClock::SteadyClock() noexcept {
  LARGE_INTEGER frequency;
  if (QueryPerformanceFrequency(&frequency) && frequency.QuadPart > 0) m_perSecond = uint64_t(frequency.QuadPart);
}

uint64_t SteadyClock::NowMs() {
  if (m_perSecond == 0) return GetTickCount64();
  LARGE_INTEGER counter;
  QueryPerformanceCounter(&counter);
  const uint64_t ticks = uint64_t(counter.QuadPart);
  return ticks / m_perSecond * 1000 + ticks % m_perSecond * 1000 / m_perSecond;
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
