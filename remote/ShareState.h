#pragma once
// What the bound knows about each network share it has asked, per identity
// that asked it (a drive letter, a right to the share and a connection are
// a logon session's): whether it answers, whether it is slow, and when a
// share that stopped answering is probed next.
//
//   - answering: callers wait for their answer, within the bound;
//   - unresponsive: a call of ours ran past the bound. Nothing more is sent
//     to it but the probe, which asks its root at once and again with a
//     back-off while the root gives no answer;
//   - slow: a call ran past the bound while the share was taken to answer,
//     and came back; or a share that had just answered again ran out of
//     time again. The share answers, only not in time: callers are answered
//     from what came back before and every question is asked in the
//     background, until kFastRunsToRecover calls in a row come back in time.
//     So a slow share is not marked and cleared at each refresh, and a dead
//     share that comes back is not taken for a slow one.
//
// Plain bookkeeping on times the caller passes (milliseconds of the bound's
// clock), tested without a clock or a network; the caller holds the lock.
#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "remote/RemoteVolume.h"

namespace ssio {

constexpr uint32_t kFirstProbeBackOffMs = 5000;
constexpr uint32_t kLongestProbeBackOffMs = 60000;
// A slow share is taken for slow this long after its last late answer.
constexpr uint32_t kSlowShareMs = 60000;
constexpr int kFastRunsToRecover = 3;

struct ShareEntry {
  ShareName name = {};
  LUID session = {0, 0};
  bool used = false;
  bool unresponsive = false;
  bool probeInFlight = false;
  uint64_t sinceMs = 0;         // when it stopped answering
  uint64_t nextProbeMs = 0;     // when it is probed next, while unresponsive
  uint32_t backOffMs = kFirstProbeBackOffMs;
  // When the probe last found the root answering: calls of ours stuck from
  // before then hang in a folder of the share, not in the share.
  uint64_t rootAnsweredMs = 0;
  bool everRootAnswered = false;
  uint64_t answeredAgainMs = 0;  // when the last episode of not answering ended
  bool everAnsweredAgain = false;
  uint64_t slowUntilMs = 0;     // known slow until then (0: not slow)
  int fastRuns = 0;             // calls in a row back within the bound
  int jobs = 0;                 // questions that name this entry
  uint64_t lastUseMs = 0;

  bool Slow(uint64_t nowMs) const { return slowUntilMs != 0 && nowMs < slowUntilMs; }
};

class ShareTable {
 public:
  // More shares at once than a desktop shows; an entry is reused for
  // another share only while nothing of ours refers to it and it answers.
  static constexpr size_t kMaxShares = 32;

  // The entry for name and session (names compared without regard to case,
  // as Windows names servers and shares), made when there is none; null
  // when every entry is in use.
  ShareEntry* Find(const ShareName& name, const LUID& session, uint64_t nowMs);
  // Without making one.
  ShareEntry* Existing(const ShareName& name, const LUID& session);

  // A call that a caller waited for ran out of time: true when that marks
  // the share unresponsive (the first time-out of an episode, on a share
  // not known to be slow). The probe is due at once. A share that answered
  // again less than kSlowShareMs ago is taken for slow instead.
  static bool TimedOut(ShareEntry& share, uint64_t nowMs);
  // Whether a probe should start now; if so it counts as in flight.
  static bool StartProbeIfDue(ShareEntry& share, uint64_t nowMs);
  // The probe came back: answered clears the mark (true: the episode ends);
  // otherwise the next probe waits twice as long as the last, up to
  // kLongestProbeBackOffMs.
  static bool ProbeDone(ShareEntry& share, bool answered, uint64_t nowMs);
  // A question's call came back (late: after the bound, while the share was
  // taken to answer). True when that ends an episode of not answering.
  static bool CallReturned(ShareEntry& share, bool late, uint64_t nowMs);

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
