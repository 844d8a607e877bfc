#include "remote/RemoteVolume.h"

#include <cwchar>

#include "fs/PathForm.h"

namespace ssio {
namespace {

wchar_t Upper(wchar_t c) { return c >= L'a' && c <= L'z' ? wchar_t(c - L'a' + L'A') : c; }

// \\server\share, or \\server alone when no share follows (asking \\server
// itself goes to the network too): one name for every form of the path.
void NameUnc(const wchar_t* path, const PathForm& form, ShareName& name) {
  wchar_t text[kShareNameChars];
  size_t length = 0;
  text[length++] = L'\\';
  text[length++] = L'\\';
  for (size_t i = 0; i < form.serverLength && length < kShareNameChars - 2; ++i) text[length++] = path[form.serverStart + i];
  if (form.shareLength > 0 && length < kShareNameChars - 2) text[length++] = L'\\';
  for (size_t i = 0; i < form.shareLength && length < kShareNameChars - 1; ++i) text[length++] = path[form.shareStart + i];
  SetShareName(name, text, length);
}

// The share a UNC or device path names.
bool FormShareOf(const wchar_t* path, const PathForm& form, ShareName& name) {
  switch (form.kind) {
    case PathFormKind::kUnc:
      if (form.serverLength == 0) return false;
      NameUnc(path, form, name);
      return true;
    case PathFormKind::kDevice:
      // A device the text does not tell (a pipe, a redirector of its own, a
      // link in the object namespace): bounded under the text that names it.
      SetShareName(name, path, form.restStart);
      return true;
    default:
      // A path without a drive (relative or rooted), a volume by its name
      // or a disk device: answered as before.
      return false;
  }
}

// A substituted drive may name another substituted drive; a loop of them
// is not followed forever.
constexpr int kMaxSubstSteps = 4;

}  // namespace

void SetShareName(ShareName& name, const wchar_t* text, size_t length) noexcept {
  length = length < kShareNameChars - 1 ? length : kShareNameChars - 1;
  wmemcpy(name.text, text, length);
  name.length = length;
  name.text[length] = L'\0';
}

bool SystemDriveFacts::Target(wchar_t letter, wchar_t* out, size_t outChars) {
  const wchar_t device[] = {letter, L':', L'\0'};
  return QueryDosDeviceW(device, out, DWORD(outChars)) != 0;
}

UINT SystemDriveFacts::Type(wchar_t letter) {
  const wchar_t root[] = {letter, L':', L'\\', L'\0'};
  return GetDriveTypeW(root);
}

DriveKind ClassifyDrive(wchar_t letter, DriveFacts& facts) noexcept {
  letter = Upper(letter);
  bool resolved = false;
  for (int step = 0; step < kMaxSubstSteps && !resolved; ++step) {
    wchar_t target[MAX_PATH + 8];
    // No root in the process's view: the letter may be a caller's own.
    if (!facts.Target(letter, target, MAX_PATH + 8)) return DriveKind::kRemote;
    target[MAX_PATH + 7] = L'\0';
    // A substituted drive's target is a path in the \??\ form.
    const PathForm form = ParsePathForm(target, wcslen(target));
    if (form.prefix != PathPrefix::kNt) {
      resolved = true;
    } else if (form.kind == PathFormKind::kUnc) {
      return DriveKind::kRemote;
    } else if (form.kind == PathFormKind::kDrive) {
      letter = Upper(form.drive);
    } else {
      resolved = true;
    }
  }
  // A loop of substitutions leads nowhere certain.
  if (!resolved) return DriveKind::kRemote;
  switch (facts.Type(letter)) {
    case DRIVE_FIXED:
    case DRIVE_RAMDISK: return DriveKind::kLocal;
    case DRIVE_REMOVABLE:
    case DRIVE_CDROM: return DriveKind::kRemovable;
    default: return DriveKind::kRemote;  // DRIVE_REMOTE, DRIVE_NO_ROOT_DIR, DRIVE_UNKNOWN
  }
}

DriveKind DriveKindCache::Kind(wchar_t letter, uint64_t nowMs) noexcept {
  const int index = Upper(letter) - L'A';
  if (index < 0 || index >= 26) return DriveKind::kLocal;
  const LONG64 slot = InterlockedCompareExchange64(&m_slots[index], 0, 0);
  if (slot != 0) {
    const uint64_t readAt = (uint64_t(slot) >> 2) - 1;
    if (nowMs - readAt < kDriveKindMs) return DriveKind(slot & 3);
  }
  const DriveKind kind = ClassifyDrive(letter, m_facts);
  InterlockedExchange64(&m_slots[index], LONG64(((nowMs + 1) << 2) | uint64_t(kind)));
  return kind;
}

bool PathShareOf(const wchar_t* path, ShareName& name) noexcept {
  if (path == nullptr) return false;
  return FormShareOf(path, ParsePathForm(path, wcslen(path)), name);
}

bool RemoteShareOf(const wchar_t* path, DriveKindCache& drives, RemoteClock& clock, ShareName& name,
                   DriveKind* kind) noexcept {
  if (kind != nullptr) *kind = DriveKind::kLocal;
  if (path == nullptr) return false;
  const PathForm form = ParsePathForm(path, wcslen(path));
  if (form.kind != PathFormKind::kDrive) return FormShareOf(path, form, name);
  const DriveKind letterKind = drives.Kind(form.drive, clock.NowMs());
  if (kind != nullptr) *kind = letterKind;
  if (letterKind != DriveKind::kRemote) return false;
  const wchar_t letter[] = {Upper(form.drive), L':'};
  SetShareName(name, letter, 2);
  return true;
}

bool ShareRootPath(const ShareName& name, wchar_t* out, size_t outChars) noexcept {
  if (name.length + 2 > outChars) return false;
  wmemcpy(out, name.text, name.length);
  out[name.length] = L'\\';
  out[name.length + 1] = L'\0';
  return true;
}

}  // namespace ssio
