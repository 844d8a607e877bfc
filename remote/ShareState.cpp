/*
 * Keeps a small state machine for each pair of share name and logon session, in a fixed table.
 * Find hands out the entry, and TimedOut turns it unresponsive or slow. While it is unresponsive,
 * NextProbe gives the time to wait for, StartProbeIfDue claims the probe and ProbeDone reports it;
 * an answered probe or a returning call ends the episode. Every time passed in must come from the
 * same clock, since the entries store them and compare them later.
 */
#include "remote/ShareState.h"

#include <algorithm>

#include "remote/CallerToken.h"

namespace ssio {
namespace {

// Folds a to z only: names that differ in the case of another letter, such as é and É, get
// separate entries.
wchar_t Upper(wchar_t c) { return c >= L'a' && c <= L'z' ? wchar_t(c - L'a' + L'A') : c; }

}  // namespace

bool SameShareName(const ShareName& a, const ShareName& b) {
  if (a.length != b.length) return false;
  for (size_t i = 0; i < a.length; ++i)
    if (Upper(a.text[i]) != Upper(b.text[i])) return false;
  return true;
}

ShareEntry* ShareTable::Existing(const ShareName& name, const LUID& session) {
  for (ShareEntry& entry : m_entries)
    if (entry.used && SameSession(entry.session, session) && SameShareName(entry.name, name)) return &entry;
  return nullptr;
}

ShareEntry* ShareTable::Find(const ShareName& name, const LUID& session, uint64_t nowMs) {
  if (ShareEntry* entry = Existing(name, session)) {
    entry->lastUseMs = nowMs;
    return entry;
  }
  // A free entry, or the least recently used one that nothing refers to and
  // that is known to answer in time.
  ShareEntry* reuse = nullptr;
  for (ShareEntry& entry : m_entries) {
    if (!entry.used) {
      reuse = &entry;
      break;
    }
    if (entry.unresponsive || entry.probeInFlight || entry.jobs > 0 || entry.Slow(nowMs)) continue;
    if (reuse == nullptr || entry.lastUseMs < reuse->lastUseMs) reuse = &entry;
  }
  if (reuse == nullptr) return nullptr;
  *reuse = ShareEntry();
  reuse->name = name;
  reuse->session = session;
  reuse->used = true;
  reuse->lastUseMs = nowMs;
  return reuse;
}

bool ShareTable::TimedOut(ShareEntry& share, uint64_t nowMs) {
  // A further time-out in the same episode changes nothing, so it cannot reset the back-off the
  // probes have reached.
  if (share.unresponsive || share.Slow(nowMs)) return false;
  // With an answer again at 100000 and a time-out at 130000, the share is slow until 190000 and no
  // probe is scheduled.
  if (share.everAnsweredAgain && nowMs - share.answeredAgainMs < kSlowShareMs) {
    share.slowUntilMs = nowMs + kSlowShareMs;
    share.fastRuns = 0;
    return false;
  }
  share.unresponsive = true;
  share.sinceMs = nowMs;
  share.backOffMs = kFirstProbeBackOffMs;
  share.nextProbeMs = nowMs;
  share.fastRuns = 0;
  return true;
}

bool ShareTable::StartProbeIfDue(ShareEntry& share, uint64_t nowMs) {
  if (!share.unresponsive || share.probeInFlight || nowMs < share.nextProbeMs) return false;
  share.probeInFlight = true;
  return true;
}

bool ShareTable::ProbeDone(ShareEntry& share, bool answered, uint64_t nowMs) {
  share.probeInFlight = false;
  // Noted even when the mark is already gone, as when a returning call ended the episode with the
  // probe still out.
  if (answered) {
    share.rootAnsweredMs = nowMs;
    share.everRootAnswered = true;
  }
  if (!share.unresponsive) return false;
  if (answered) {
    share.unresponsive = false;
    share.backOffMs = kFirstProbeBackOffMs;
    share.answeredAgainMs = nowMs;
    share.everAnsweredAgain = true;
    return true;
  }
  // The wait is taken before it is doubled, so failed probes are followed by waits of 5, 10, 20,
  // 40, 60 and again 60 seconds.
  share.nextProbeMs = nowMs + share.backOffMs;
  share.backOffMs = std::min<uint32_t>(share.backOffMs * 2, kLongestProbeBackOffMs);
  return false;
}

bool ShareTable::CallReturned(ShareEntry& share, bool late, uint64_t nowMs) {
  if (share.unresponsive) {
    // The share is there again: the call waited out its absence, which
    // says nothing about its speed.
    share.unresponsive = false;
    share.backOffMs = kFirstProbeBackOffMs;
    share.answeredAgainMs = nowMs;
    share.everAnsweredAgain = true;
    return true;
  }
  // A late call starts the count afresh: after late, fast, fast, late, three more fast calls are
  // needed.
  if (late) {
    share.slowUntilMs = nowMs + kSlowShareMs;
    share.fastRuns = 0;
  } else if (share.slowUntilMs != 0 && ++share.fastRuns >= kFastRunsToRecover) {
    share.slowUntilMs = 0;
    share.fastRuns = 0;
  }
  return false;
}

bool ShareTable::NextProbe(uint64_t& dueMs) const {
  bool any = false;
  for (const ShareEntry& entry : m_entries) {
    // An entry being probed keeps its old due time, which StartProbeIfDue would refuse, so it must
    // not count here.
    if (!entry.used || !entry.unresponsive || entry.probeInFlight) continue;
    if (!any || entry.nextProbeMs < dueMs) dueMs = entry.nextProbeMs;
    any = true;
  }
  return any;
}

}  // namespace ssio
