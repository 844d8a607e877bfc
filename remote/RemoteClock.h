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
  uint64_t NowMs() override { return SteadyMs(); }
  DWORD RealWaitMs(uint64_t untilMs, uint64_t nowMs) override;
};

}  // namespace ssio
