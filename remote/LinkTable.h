#pragma once
// The links Explorer has shown us (reparse-point folders), so that an item
// below one, such as C:\loc\lnk\root where C:\loc\lnk leads to a share, is
// bounded under the link's name like the link itself. Only links that were
// shown are known: a path typed below a link Explorer never showed is
// decided as a local one.
//
// Read on every local item once a link is known, so a read takes no lock
// and makes no call: each slot has a sequence counter that a writer makes
// odd while it writes (under the table's lock), and a reader takes a slot
// only when the counter was even and unchanged across its read. With no
// link known a read is one interlocked read of the count.
#include <windows.h>

#include <cstddef>

#include "remote/RemoteVolume.h"

namespace ssio {

constexpr size_t kLinkSlots = 32;
// Longer links are not remembered (the link item itself is still bounded).
constexpr size_t kLinkChars = MAX_PATH;

class LinkTable {
 public:
  LinkTable() = default;
  LinkTable(const LinkTable&) = delete;
  LinkTable& operator=(const LinkTable&) = delete;

  // Remembers link; when the table is full the oldest goes. False for a
  // path too long or empty.
  bool Remember(const wchar_t* link) noexcept;
  // True when path lies below a remembered link (the link's text, compared
  // without regard to ASCII case, then a separator); name is then the link.
  bool Below(const wchar_t* path, ShareName& name) const noexcept;

 private:
  struct Slot {
    volatile LONG sequence = 0;  // odd while written
    volatile LONG length = 0;
    volatile wchar_t text[kLinkChars] = {};  // upper-cased, '\' for '/'
  };
  bool ReadSlot(const Slot& slot, const wchar_t* path, ShareName& name) const noexcept;

  SRWLOCK m_lock = SRWLOCK_INIT;  // writers only
  volatile LONG m_count = 0;      // slots ever filled, up to kLinkSlots
  size_t m_next = 0;              // the slot written next, under the lock
  Slot m_slots[kLinkSlots];
};

}  // namespace ssio
