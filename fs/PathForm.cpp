#include "fs/PathForm.h"

#include <initializer_list>

namespace ssio {
namespace {

bool IsLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }
wchar_t Upper(wchar_t c) { return c >= L'a' && c <= L'z' ? wchar_t(c - L'a' + L'A') : c; }

class Reader {
 public:
  Reader(const wchar_t* text, size_t length) : m_text(text), m_length(length) {}

  wchar_t At(size_t i) const { return i < m_length ? m_text[i] : L'\0'; }
  size_t Length() const { return m_length; }
  // A position past a prefix that the text ends inside of is its end.
  size_t Clamp(size_t i) const { return i < m_length ? i : m_length; }

  // word at i, compared without regard to case, followed by a separator or the end.
  bool WordAt(size_t i, const wchar_t* word, PathPrefix prefix) const {
    size_t k = 0;
    for (; word[k] != L'\0'; ++k)
      if (i + k >= m_length || Upper(m_text[i + k]) != Upper(word[k])) return false;
    return i + k == m_length || IsPathSeparator(m_text[i + k], prefix);
  }
  bool BeginsAt(size_t i, const wchar_t* word) const {
    for (size_t k = 0; word[k] != L'\0'; ++k)
      if (i + k >= m_length || Upper(m_text[i + k]) != Upper(word[k])) return false;
    return true;
  }
  // The end of the component that starts at i.
  size_t ComponentEnd(size_t i, PathPrefix prefix) const {
    while (i < m_length && !IsPathSeparator(m_text[i], prefix)) ++i;
    return i;
  }

 private:
  const wchar_t* m_text;
  size_t m_length;
};

// server[\share] from start (just after the separators that introduce it).
PathForm Unc(const Reader& r, size_t start, PathPrefix prefix, bool globalRoot) {
  start = r.Clamp(start);
  PathForm form;
  form.kind = PathFormKind::kUnc;
  form.prefix = prefix;
  form.globalRoot = globalRoot;
  form.serverStart = start;
  const size_t serverEnd = r.ComponentEnd(start, prefix);
  form.serverLength = serverEnd - start;
  form.restStart = serverEnd;
  if (serverEnd < r.Length()) {
    const size_t shareEnd = r.ComponentEnd(serverEnd + 1, prefix);
    if (shareEnd > serverEnd + 1) {
      form.shareStart = serverEnd + 1;
      form.shareLength = shareEnd - form.shareStart;
      form.restStart = shareEnd;
    }
  }
  return form;
}

PathForm Device(const Reader& r, size_t start, PathPrefix prefix, bool globalRoot, PathFormKind kind) {
  start = r.Clamp(start);
  PathForm form;
  form.kind = kind;
  form.prefix = prefix;
  form.globalRoot = globalRoot;
  form.serverStart = start;
  form.restStart = r.ComponentEnd(start, prefix);
  form.serverLength = form.restStart - start;
  return form;
}

PathForm AfterDevicePrefix(const Reader& r, size_t at, PathPrefix prefix, bool globalRoot, int depth);

// GLOBALROOT opens the object namespace at its root: \??\ and its aliases
// lead back to the drive letters and UNC, \Device\ to a device object. The
// network's devices (the multiple UNC provider and the redirectors) take a
// UNC path after their name; the redirectors may put a session's
// ";X:<id>" component first.
PathForm GlobalRoot(const Reader& r, size_t at, PathPrefix prefix, int depth) {
  at = r.Clamp(at);
  if (at >= r.Length()) return Device(r, at, prefix, true, PathFormKind::kDevice);
  const size_t name = at + 1;
  for (const wchar_t* alias : {L"??", L"DosDevices", L"GLOBAL??"}) {
    if (!r.WordAt(name, alias, prefix)) continue;
    size_t next = name;
    while (alias[next - name] != L'\0') ++next;
    PathForm form = AfterDevicePrefix(r, next + 1, prefix, true, depth + 1);
    form.prefix = prefix;
    return form;
  }
  if (!r.WordAt(name, L"Device", prefix)) return Device(r, at, prefix, true, PathFormKind::kDevice);
  const size_t device = r.Clamp(name + 7);
  const size_t deviceEnd = r.ComponentEnd(device, prefix);
  for (const wchar_t* redirector : {L"Mup", L"LanmanRedirector", L"WebDavRedirector", L"RdpDr", L"P9Rdr"}) {
    if (!r.WordAt(device, redirector, prefix) || deviceEnd >= r.Length()) continue;
    size_t start = deviceEnd + 1;
    if (r.At(start) == L';') {
      const size_t end = r.ComponentEnd(start, prefix);
      if (end >= r.Length()) break;
      start = end + 1;
    }
    return Unc(r, start, prefix, true);
  }
  const bool disk = r.BeginsAt(device, L"Harddisk") || r.BeginsAt(device, L"CdRom") || r.BeginsAt(device, L"Floppy");
  PathForm form = Device(r, at, prefix, true, disk ? PathFormKind::kDiskDevice : PathFormKind::kDevice);
  form.restStart = deviceEnd;
  form.serverLength = deviceEnd - at;
  return form;
}

// What follows \\?\, \\.\ or \??\ (at points at its first unit).
PathForm AfterDevicePrefix(const Reader& r, size_t at, PathPrefix prefix, bool globalRoot, int depth) {
  at = r.Clamp(at);
  if (r.WordAt(at, L"UNC", prefix)) return Unc(r, at + 4, prefix, globalRoot);
  if (IsLetter(r.At(at)) && r.At(at + 1) == L':' &&
      (at + 2 >= r.Length() || IsPathSeparator(r.At(at + 2), prefix))) {
    PathForm form;
    form.kind = PathFormKind::kDrive;
    form.prefix = prefix;
    form.globalRoot = globalRoot;
    form.drive = r.At(at);
    form.restStart = at + 2;
    return form;
  }
  // GLOBALROOT\??\GLOBALROOT\... is followed a few times, not forever.
  if (depth < 4 && r.WordAt(at, L"GLOBALROOT", prefix)) return GlobalRoot(r, at + 10, prefix, depth);
  if (r.BeginsAt(at, L"Volume{")) return Device(r, at, prefix, globalRoot, PathFormKind::kVolume);
  return Device(r, at, prefix, globalRoot, PathFormKind::kDevice);
}

}  // namespace

bool IsPathSeparator(wchar_t c, PathPrefix prefix) {
  if (c == L'\\') return true;
  return c == L'/' && (prefix == PathPrefix::kNone || prefix == PathPrefix::kDevice);
}

PathForm ParsePathForm(const wchar_t* text, size_t length) {
  const Reader r(text, text == nullptr ? 0 : length);
  PathForm form;
  if (r.Length() == 0) return form;
  const wchar_t c0 = r.At(0), c1 = r.At(1), c2 = r.At(2), c3 = r.At(3);
  if (c0 == L'\\' && c1 == L'?' && c2 == L'?' && c3 == L'\\') return AfterDevicePrefix(r, 4, PathPrefix::kNt, false, 0);
  if (c0 == L'\\' && c1 == L'\\' && c2 == L'?' && c3 == L'\\')
    return AfterDevicePrefix(r, 4, PathPrefix::kVerbatim, false, 0);
  const auto separator = [](wchar_t c) { return IsPathSeparator(c, PathPrefix::kNone); };
  if (separator(c0) && separator(c1)) {
    if ((c2 == L'.' || c2 == L'?') && separator(c3)) return AfterDevicePrefix(r, 4, PathPrefix::kDevice, false, 0);
    return Unc(r, 2, PathPrefix::kNone, false);
  }
  if (IsLetter(c0) && c1 == L':') {
    form.kind = PathFormKind::kDrive;
    form.drive = c0;
    form.restStart = 2;
    return form;
  }
  form.kind = separator(c0) ? PathFormKind::kRooted : PathFormKind::kRelative;
  return form;
}

size_t PathRootEnd(const PathForm& form, size_t length) {
  switch (form.kind) {
    case PathFormKind::kEmpty:
    case PathFormKind::kRelative:
    case PathFormKind::kRooted:
      return 0;
    case PathFormKind::kUnc:
      if (form.shareLength != 0) return form.shareStart + form.shareLength;
      return form.restStart < length ? form.restStart + 1 : length;
    default:
      return form.restStart;
  }
}

size_t LongPathPrefixChars(const wchar_t* text, size_t length) {
  static const wchar_t kUncPrefix[] = L"\\\\?\\UNC\\";
  if (length < 6 || text[0] != L'\\' || text[1] != L'\\' || text[2] != L'?' || text[3] != L'\\') return kNotLongPath;
  if (text[5] == L':') return 6;
  if (length <= 9) return 0;
  for (size_t i = 0; i < 8; ++i)
    if (text[i] != kUncPrefix[i]) return 0;
  return 7;
}

size_t UncMarkerChars(const wchar_t* text, size_t length) {
  return length > 2 && text[0] == L'\\' && text[1] == L'\\' ? 2 : 0;
}

}  // namespace ssio
