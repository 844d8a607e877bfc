#include "remote/LinkTable.h"

namespace ssio {
namespace {

wchar_t Folded(wchar_t c) {
  if (c == L'/') return L'\\';
  return c >= L'a' && c <= L'z' ? wchar_t(c - L'a' + L'A') : c;
}

// A writer holds a slot odd for a few stores; past this many looks the
// reader takes the slot for empty rather than wait on a preempted writer.
constexpr int kReadTries = 64;

}  // namespace

bool LinkTable::Remember(const wchar_t* link) noexcept {
  if (link == nullptr) return false;
  size_t length = 0;
  while (link[length] != L'\0' && length < kLinkChars) ++length;
  // Trailing separators name the same folder.
  while (length > 0 && length < kLinkChars && Folded(link[length - 1]) == L'\\') --length;
  if (length == 0 || length >= kLinkChars) return false;
  AcquireSRWLockExclusive(&m_lock);
  const LONG count = m_count;
  bool known = false;
  for (LONG i = 0; i < count && !known; ++i) {
    const Slot& slot = m_slots[i];
    if (size_t(slot.length) != length) continue;
    known = true;
    for (size_t k = 0; k < length && known; ++k) known = slot.text[k] == Folded(link[k]);
  }
  if (!known) {
    Slot& slot = m_slots[m_next];
    InterlockedIncrement(&slot.sequence);
    for (size_t k = 0; k < length; ++k) slot.text[k] = Folded(link[k]);
    slot.length = LONG(length);
    InterlockedIncrement(&slot.sequence);
    m_next = (m_next + 1) % kLinkSlots;
    if (count < LONG(kLinkSlots)) InterlockedIncrement(&m_count);
  }
  ReleaseSRWLockExclusive(&m_lock);
  return true;
}

bool LinkTable::ReadSlot(const Slot& slot, const wchar_t* path, ShareName& name) const noexcept {
  Slot& seen = const_cast<Slot&>(slot);
  for (int tries = 0; tries < kReadTries; ++tries) {
    const LONG before = InterlockedCompareExchange(&seen.sequence, 0, 0);
    if (before & 1) {
      YieldProcessor();
      continue;
    }
    const size_t length = size_t(slot.length);
    bool below = length > 0 && length < kLinkChars;
    wchar_t text[kLinkChars];
    for (size_t k = 0; k < length && below; ++k) {
      text[k] = slot.text[k];
      below = path[k] != L'\0' && Folded(path[k]) == text[k];
    }
    below = below && Folded(path[length]) == L'\\';
    // A full barrier: the reads above are done before the counter is read
    // again.
    if (InterlockedCompareExchange(&seen.sequence, 0, 0) != before) continue;
    if (below) SetShareName(name, text, length);
    return below;
  }
  return false;
}

bool LinkTable::Below(const wchar_t* path, ShareName& name) const noexcept {
  const LONG count = InterlockedCompareExchange(const_cast<volatile LONG*>(&m_count), 0, 0);
  if (count == 0 || path == nullptr) return false;
  for (LONG i = 0; i < count; ++i)
    if (ReadSlot(m_slots[i], path, name)) return true;
  return false;
}

}  // namespace ssio
