#pragma once
// Which items may wait on a server: every form of a UNC path (\\server\share,
// //server/share, \\?\UNC\, \??\UNC\, GLOBALROOT\Device\Mup\ and the
// redirectors), a device the text does not show to be a local disk, a drive
// letter that the system maps to the network (GetDriveTypeW says
// DRIVE_REMOTE, a substituted drive resolved to what it stands for first),
// a letter with no root in the process's view (it may be mapped in another
// logon session's), and links (remote/RemoteReach.h). Everything else is
// answered as before, on the caller's thread.
//
// Telling a local item costs no system call but one clock read: a path's
// form is read from its text (fs/PathForm.h), and a drive letter's kind is
// kept for kDriveKindMs, since mappings rarely change. A refresh costs
// QueryDosDeviceW and GetDriveTypeW once per letter in that time, on the
// caller's thread: both are answered from the system's own tables (the
// object namespace, and on Windows the process's drive map for a root
// "X:\"), not by the server.
#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "remote/RemoteClock.h"

namespace ssio {

// Room for \\server\share (a server name is at most 255 units, a share 80)
// or a drive "X:".
constexpr size_t kShareNameChars = 340;

struct ShareName {
  wchar_t text[kShareNameChars];  // \\server\share or X:, NUL-terminated
  size_t length;
};

// Sets name to text (cut to fit: a long name still goes through the bounded
// wait, under the shorter name).
void SetShareName(ShareName& name, const wchar_t* text, size_t length) noexcept;

// True when the path's text alone shows a remote volume; name then holds
// its share: the server and share of a UNC path (\\server\share whatever
// form the path had), or the device of another device path.
bool PathShareOf(const wchar_t* path, ShareName& name) noexcept;

// The path to ask when probing whether a share answers: name + "\".
bool ShareRootPath(const ShareName& name, wchar_t* out, size_t outChars) noexcept;

// How long a drive letter's kind is kept.
constexpr uint32_t kDriveKindMs = 5000;

// kRemote: a network drive, or a letter that may be one for some caller.
// kRemovable: a stick or a disc, whose links are not followed by merely
// showing them (remote/RemoteReach.h).
enum class DriveKind : uint8_t { kLocal, kRemote, kRemovable };

// What the system says about a drive letter, and about an item on a drive
// where that matters, as the classification asks it.
class DriveFacts {
 public:
  // QueryDosDeviceW("X:"): the object the letter stands for, such as
  // \??\C:\folder (a substituted drive), \??\UNC\server\share or
  // \Device\HarddiskVolume2; false when there is none.
  virtual bool Target(wchar_t letter, wchar_t* out, size_t outChars) = 0;
  // GetDriveTypeW("X:\").
  virtual UINT Type(wchar_t letter) = 0;
  // GetFileAttributesW(path): the item itself, not what a link at its last
  // component leads to.
  virtual DWORD Attributes(const wchar_t* path) = 0;

 protected:
  ~DriveFacts() = default;
};

// The system's own answers.
class SystemDriveFacts final : public DriveFacts {
 public:
  bool Target(wchar_t letter, wchar_t* out, size_t outChars) override;
  UINT Type(wchar_t letter) override;
  DWORD Attributes(const wchar_t* path) override { return GetFileAttributesW(path); }
};

// A letter's kind as the process sees it. Drive letters can be defined per
// logon session (net use, subst), and a host that impersonates its clients
// asks for callers whose map may differ; checking the caller's map per item
// would cost a call on every local item. So only a letter that is the same
// for every identity is local: one with no root here (no target, no root
// folder, an unknown type) may be a caller's network drive and is kRemote,
// which the bound asks as the caller. A substituted drive is what its
// target is (a UNC path is remote, another letter is that letter's kind,
// up to a few steps): a process-wide subst to a local folder is local for
// every caller that does not define the letter itself. What remains: a
// caller whose session maps that same letter to a share is decided here,
// unbounded.
DriveKind ClassifyDrive(wchar_t letter, DriveFacts& facts) noexcept;

// The kinds of the 26 letters, each kept for kDriveKindMs of the clock
// handed in. The module has one of these over the system's answers.
class DriveKindCache {
 public:
  explicit DriveKindCache(DriveFacts& facts) : m_facts(facts) {}
  DriveKind Kind(wchar_t letter, uint64_t nowMs) noexcept;

 private:
  DriveFacts& m_facts;
  // Per letter: the kind in the low two bits, the time it was read at
  // above them, plus one so that 0 means never read. One word, so threads
  // read it without a lock; two threads refreshing at once both write the
  // truth.
  volatile LONG64 m_slots[26] = {};
};

// True when path lies on a remote volume: PathShareOf, or a drive letter
// of kind kRemote (name is then "X:"). kind, when given, is set to the
// letter's kind for a drive path (kLocal for any other). The clock is read
// for a drive path only.
bool RemoteShareOf(const wchar_t* path, DriveKindCache& drives, RemoteClock& clock, ShareName& name,
                   DriveKind* kind = nullptr) noexcept;

}  // namespace ssio
