#pragma once
// What the module knows about each network share it has asked: whether it
// answers, and when a share that stopped answering is probed next. The
// first call that runs out of time marks its share unresponsive; from then
// on calls for it are declined at once, without a file-system call, until a
// background probe finds it answering. Probes back off from kFirstProbeMs,
// doubling up to kLongestProbeMs, and at most one per share is in flight.
//
// Plain bookkeeping on times the caller passes (milliseconds of a steady
// clock), so it is tested without a clock or a network; the caller holds
// the lock that guards it.
#include <cstddef>
#include <cstdint>

#include "overlay/RemoteVolume.h"

namespace ssio {

constexpr uint32_t kFirstProbeMs = 5000;
constexpr uint32_t kLongestProbeMs = 60000;

struct ShareEntry {
  ShareName name = {};
  bool used = false;
  bool unresponsive = false;
  bool probeInFlight = false;
  uint64_t sinceMs = 0;      // when it stopped answering
  uint64_t nextProbeMs = 0;  // when it is probed next, while unresponsive
  uint32_t backOffMs = kFirstProbeMs;
  int running = 0;           // calls of ours on a worker now, probe included
  int jobs = 0;              // queued or running calls that name this entry
  uint64_t lastUseMs = 0;
};

class ShareTable {
 public:
  // More shares at once than a desktop shows; an entry is reused for
  // another share only while nothing of ours refers to it and it answers.
  static constexpr size_t kMaxShares = 32;

  // The entry for name (compared without regard to case, as Windows names
  // servers and shares), made when there is none; null when every entry is
  // busy or unresponsive.
  ShareEntry* Find(const ShareName& name, uint64_t nowMs);
  // Without making one.
  ShareEntry* Existing(const ShareName& name);

  // A call of ours on the share ran out of time: true when that marks it
  // unresponsive (the first time-out of an episode).
  static bool TimedOut(ShareEntry& share, uint64_t nowMs);
  // Whether a probe should start now; if so it counts as in flight.
  static bool StartProbeIfDue(ShareEntry& share, uint64_t nowMs);
  // The probe came back: answered clears the mark (true: the episode ends);
  // otherwise the next probe waits twice as long, up to kLongestProbeMs.
  static bool ProbeDone(ShareEntry& share, bool answered, uint64_t nowMs);

  // The earliest probe due among unresponsive shares with none in flight;
  // false when there is none.
  bool NextProbe(uint64_t& dueMs) const;

  ShareEntry* begin() { return m_entries; }
  ShareEntry* end() { return m_entries + kMaxShares; }

 private:
  ShareEntry m_entries[kMaxShares];
};

bool SameShareName(const ShareName& a, const ShareName& b);

}  // namespace ssio
