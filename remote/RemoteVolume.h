#pragma once
// Which items may wait on a server: every form of a UNC path (\\server\share,
// //server/share, \\?\UNC\, \??\UNC\, GLOBALROOT\Device\Mup\ and the
// redirectors), a device the text does not show to be a local disk, a drive
// letter that the system maps to the network (GetDriveTypeW says
// DRIVE_REMOTE, a substituted drive resolved to what it stands for first),
// and an item that is itself a link (a reparse point, as the attributes
// Explorer hands IsMemberOf say): its target may be anywhere. Everything
// else is answered as before, on the caller's thread.
//
// Telling a local item costs no system call: a path's form is read from
// its text (fs/PathForm.h), and a drive letter's kind is kept for kDriveKindMs, since
// mappings rarely change. A refresh costs QueryDosDeviceW and GetDriveTypeW
// once per letter in that time, on the caller's thread: both are answered
// from the system's own tables (the object namespace, and on Windows the
// process's drive map for a root "X:\"), not by the server.
#include <windows.h>

#include <cstddef>
#include <cstdint>

namespace ssio {

// Room for \\server\share (a server name is at most 255 units, a share 80)
// or a drive "X:".
constexpr size_t kShareNameChars = 340;

struct ShareName {
  wchar_t text[kShareNameChars];  // \\server\share or X:, NUL-terminated
  size_t length;
};

// True when path lies on a remote volume; name then holds its share: the
// server and share of a UNC path (\\server\share whatever form the path
// had), the device of another device path, or the drive letter of a
// network drive.
bool RemoteShareOf(const wchar_t* path, ShareName& name) noexcept;

// As above, and an item whose attributes (INVALID_FILE_ATTRIBUTES: not
// known) say it is a reparse point counts as a share of its own, named
// after the item: what its target does is bounded like a share.
bool RemoteReachOf(const wchar_t* path, DWORD attributes, ShareName& name) noexcept;

// The path to ask when probing whether a share answers: name + "\".
bool ShareRootPath(const ShareName& name, wchar_t* out, size_t outChars) noexcept;

// How long a drive letter's kind is kept.
constexpr uint32_t kDriveKindMs = 5000;

enum class DriveKind : uint8_t { kLocal, kRemote };

// What the system says about a drive letter, as the classification asks it.
class DriveFacts {
 public:
  // QueryDosDeviceW("X:"): the object the letter stands for, such as
  // \??\C:\folder (a substituted drive), \??\UNC\server\share or
  // \Device\HarddiskVolume2; false when there is none.
  virtual bool Target(wchar_t letter, wchar_t* out, size_t outChars) = 0;
  // GetDriveTypeW("X:\").
  virtual UINT Type(wchar_t letter) = 0;

 protected:
  ~DriveFacts() = default;
};

// A letter's kind: a substituted drive is what its target is (a UNC path
// is remote, another letter is that letter's kind, up to a few steps),
// anything else what its type says.
DriveKind ClassifyDrive(wchar_t letter, DriveFacts& facts) noexcept;

// The kinds of the 26 letters, each kept for kDriveKindMs. The module has
// one of these over the system's answers.
class DriveKindCache {
 public:
  explicit DriveKindCache(DriveFacts& facts) : m_facts(facts) {}
  DriveKind Kind(wchar_t letter, uint64_t nowMs) noexcept;

 private:
  DriveFacts& m_facts;
  // Per letter: the kind in the low bit, the tick it was read at above it,
  // plus one so that 0 means never read. One word, so threads read it
  // without a lock; two threads refreshing at once both write the truth.
  volatile LONG64 m_slots[26] = {};
};

}  // namespace ssio
