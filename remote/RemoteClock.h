#pragma once
// The clock of the bound for network shares, injected so that its rules are
// tested on a clock the test moves. The module's runs on the performance
// counter: monotonic and precise to well under a millisecond, where
// GetTickCount64 moves in steps of 10 to 16 ms.
#include <windows.h>

#include <cstdint>

namespace ssio {

class RemoteClock {
 public:
  virtual uint64_t NowMs() = 0;
  // How long to sleep on a condition variable, in real milliseconds, to
  // wait until untilMs of this clock (INFINITE for "until woken").
  virtual DWORD RealWaitMs(uint64_t untilMs, uint64_t nowMs) = 0;

 protected:
  ~RemoteClock() = default;
};

// Milliseconds of the performance counter.
uint64_t SteadyMs() noexcept;

class SteadyClock final : public RemoteClock {
 public:
  // The frequency is fixed at boot: read once, so that a reading of the
  // clock is one call.
  SteadyClock() noexcept;
  uint64_t NowMs() override;
  DWORD RealWaitMs(uint64_t untilMs, uint64_t nowMs) override;

 private:
  uint64_t m_perSecond = 0;  // 0: no counter, the tick count instead
};

}  // namespace ssio
