#pragma once
// What a path's text says about where it leads, read from the text alone:
// a drive letter, a UNC share, a volume or some other device, and through
// which prefix (\\?\ and \\.\ of Win32, \??\ of the NT namespace, and
// GLOBALROOT, which reaches any device object). The one reader of these
// forms: PathVector, the Done search's walk up to the volume root, the
// record's stream name and the module's classification of network items
// ask it.
//
// Portable: no Windows headers (the fuzzer builds it on Linux).
#include <cstddef>

namespace ssio {

enum class PathFormKind {
  kEmpty,
  kRelative,    // a\b: against the current folder
  kRooted,      // \a: against the current drive
  kDrive,       // C:\a, C:a, \\?\C:\a, \??\C:\a
  kUnc,         // \\srv\share\a, //srv/share, \\?\UNC\srv\share, \??\UNC\...,
                // GLOBALROOT\Device\Mup\srv\share and the redirectors
  kVolume,      // \\?\Volume{...}\: a local volume by its name
  kDiskDevice,  // GLOBALROOT\Device\HarddiskVolumeN\...: a local disk
  kDevice,      // any other device (pipes, consoles, unknown device objects)
};

enum class PathPrefix {
  kNone,       // a plain Win32 path: '/' is a separator too
  kVerbatim,   // \\?\: passed on as it stands, only '\' separates
  kDevice,     // \\.\ (or //?/, //./): normalised, '/' separates
  kNt,         // \??\: an NT path, passed on as it stands
};

struct PathForm {
  PathFormKind kind = PathFormKind::kEmpty;
  PathPrefix prefix = PathPrefix::kNone;
  bool globalRoot = false;   // reached through GLOBALROOT
  wchar_t drive = L'\0';     // kDrive: the letter as written
  // kUnc: the server and the share (the share may be empty: \\srv alone).
  // kDevice and kDiskDevice under GLOBALROOT: the device object's name
  // (\Device\X) as server, nothing as share.
  size_t serverStart = 0, serverLength = 0;
  size_t shareStart = 0, shareLength = 0;
  // Where the path inside the drive, share or device begins (at its first
  // separator, or the end).
  size_t restStart = 0;
};

// Whether c separates components in a path read with this prefix.
bool IsPathSeparator(wchar_t c, PathPrefix prefix);

// The form of the first length units of text.
PathForm ParsePathForm(const wchar_t* text, size_t length);

// Where the root of the place a path leads to ends, for a walk up its
// folders that must not climb above it: after the drive letter, the share,
// the volume or the device's name. A UNC path with no share has its root
// just past the separator behind the server (or at the end), so that the
// server alone is never probed as a folder. 0 for a relative path and one
// rooted on the current drive (kRelative, kRooted, kEmpty).
size_t PathRootEnd(const PathForm& form, size_t length);

// The long-path prefix as a component list keeps it, whole, in its first
// component: 6 for \\?\ and a colon at index 5 (\\?\C:), 7 for \\?\UNC in
// a text longer than 9 units that begins \\?\UNC\ (exactly so cased), 0 for
// any other text of at least 6 units that begins \\?\ (left unparsed), and
// kNotLongPath for a text that is no long path at all.
constexpr size_t kNotLongPath = size_t(-1);
size_t LongPathPrefixChars(const wchar_t* text, size_t length);

// The plain UNC marker as a component list keeps it, as one backslash
// component: 2 for a text longer than 2 units that begins with two
// backslashes, 0 otherwise. Asked of a text that is no long path.
size_t UncMarkerChars(const wchar_t* text, size_t length);

}  // namespace ssio
