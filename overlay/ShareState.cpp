/*
 * Finds entries by scanning a fixed array and moves them between answering and unresponsive.
 * TimedOut sets the mark and the first probe time, NextProbe tells when to wake, StartProbeIfDue
 * claims the probe, and ProbeDone ends the episode or sets a later time. Entries never move, but
 * an idle, answering one may be handed to another share.
 */
#include "overlay/ShareState.h"

#include <algorithm>

namespace ssio {
namespace {

// Folds a to z only; other letters must match unit for unit.
wchar_t Upper(wchar_t c) { return c >= L'a' && c <= L'z' ? wchar_t(c - L'a' + L'A') : c; }

}  // namespace

bool SameShareName(const ShareName& a, const ShareName& b) {
  if (a.length != b.length) return false;
  for (size_t i = 0; i < a.length; ++i)
    if (Upper(a.text[i]) != Upper(b.text[i])) return false;
  return true;
}

ShareEntry* ShareTable::Existing(const ShareName& name) {
  for (ShareEntry& entry : m_entries)
    if (entry.used && SameShareName(entry.name, name)) return &entry;
  return nullptr;
}

ShareEntry* ShareTable::Find(const ShareName& name, uint64_t nowMs) {
  if (ShareEntry* entry = Existing(name)) {
    entry->lastUseMs = nowMs;
    return entry;
  }
  // A free entry, or the least recently used one that answers and is idle.
  ShareEntry* reuse = nullptr;
  for (ShareEntry& entry : m_entries) {
    if (!entry.used) {
      reuse = &entry;
      break;
    }
    // Queued or running jobs still name this entry, and reusing an unresponsive one would forget
    // its mark.
    if (entry.unresponsive || entry.jobs > 0) continue;
    if (reuse == nullptr || entry.lastUseMs < reuse->lastUseMs) reuse = &entry;
  }
  if (reuse == nullptr) return nullptr;
  *reuse = ShareEntry();
  reuse->name = name;
  reuse->used = true;
  reuse->lastUseMs = nowMs;
  return reuse;
}

bool ShareTable::TimedOut(ShareEntry& share, uint64_t nowMs) {
  // Later time-outs of the same episode must not push the probe time back or reset the back-off.
  if (share.unresponsive) return false;
  share.unresponsive = true;
  share.sinceMs = nowMs;
  share.backOffMs = kFirstProbeMs;
  share.nextProbeMs = nowMs + kFirstProbeMs;
  return true;
}

bool ShareTable::StartProbeIfDue(ShareEntry& share, uint64_t nowMs) {
  if (!share.unresponsive || share.probeInFlight || nowMs < share.nextProbeMs) return false;
  share.probeInFlight = true;
  return true;
}

bool ShareTable::ProbeDone(ShareEntry& share, bool answered, uint64_t nowMs) {
  share.probeInFlight = false;
  if (!share.unresponsive) return false;
  if (answered) {
    share.unresponsive = false;
    share.backOffMs = kFirstProbeMs;
    return true;
  }
  // From 5000 the waits grow to 10000, 20000 and 40000, then stay at 60000.
  share.backOffMs = std::min<uint32_t>(share.backOffMs * 2, kLongestProbeMs);
  share.nextProbeMs = nowMs + share.backOffMs;
  return false;
}

bool ShareTable::NextProbe(uint64_t& dueMs) const {
  bool any = false;
  for (const ShareEntry& entry : m_entries) {
    if (!entry.used || !entry.unresponsive || entry.probeInFlight) continue;
    // The test of any comes first because dueMs holds nothing usable until an entry is found.
    if (!any || entry.nextProbeMs < dueMs) dueMs = entry.nextProbeMs;
    any = true;
  }
  return any;
}

}  // namespace ssio
