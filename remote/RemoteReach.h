#pragma once
// Where an item Explorer shows may lead, decided before anything follows
// it: a share (remote/RemoteVolume.h), a link (a reparse point, as the
// attributes Explorer hands IsMemberOf say: its target may be anywhere), or
// below a link shown before (remote/LinkTable.h). A link on a removable
// drive is declined without being followed: merely showing a stick's
// folder must not connect to the host one of its links names.
//
// One of these belongs to the module, over the system's drive facts and
// the bound's clock; tests hand it facts of their own.
#include <windows.h>

#include "remote/LinkTable.h"
#include "remote/RemoteClock.h"
#include "remote/RemoteVolume.h"

namespace ssio {

enum class Reach : uint8_t {
  kLocal,    // decided on the caller's thread
  kShare,    // within the bound, under the name given
  kDecline,  // "no" at once, nothing followed
};

class RemoteReach {
 public:
  RemoteReach(DriveFacts& facts, RemoteClock& clock) noexcept : m_facts(facts), m_clock(clock), m_drives(facts) {}
  RemoteReach(const RemoteReach&) = delete;
  RemoteReach& operator=(const RemoteReach&) = delete;

  // attributes: Explorer's (INVALID_FILE_ATTRIBUTES: not known). An item on
  // a removable drive whose attributes are not known is asked for them
  // (the item itself, its last component not followed).
  Reach Of(const wchar_t* path, DWORD attributes, ShareName& name) noexcept;

  // The share path lies on, a share or below a link shown before.
  bool ShareOf(const wchar_t* path, ShareName& name) noexcept;

 private:
  DriveFacts& m_facts;
  RemoteClock& m_clock;
  DriveKindCache m_drives;
  LinkTable m_links;
};

}  // namespace ssio
