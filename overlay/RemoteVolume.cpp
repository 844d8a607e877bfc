#include "overlay/RemoteVolume.h"

#include <cwchar>

namespace ssio {
namespace {

bool IsLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }
wchar_t Upper(wchar_t c) { return c >= L'a' && c <= L'z' ? wchar_t(c - L'a' + L'A') : c; }

bool StartsWithNoCase(const wchar_t* text, const wchar_t* prefix) {
  for (; *prefix != L'\0'; ++text, ++prefix)
    if (Upper(*text) != Upper(*prefix)) return false;
  return true;
}

// From the server's first unit: server\share, or the server alone when no
// share follows (asking \\server itself goes to the network too), as its
// length; 0 when there is no server. A name too long for ShareName is cut:
// it still goes through the bounded wait, under the shorter name.
size_t ServerShareLength(const wchar_t* server) {
  size_t i = 0;
  while (server[i] != L'\0' && server[i] != L'\\' && server[i] != L'/') ++i;
  if (i == 0) return 0;
  size_t serverLength = i;
  if (server[i] != L'\0') {
    size_t share = ++i;
    while (server[i] != L'\0' && server[i] != L'\\' && server[i] != L'/') ++i;
    if (i == share) i = serverLength;
  }
  return i + 2 < kShareNameChars ? i : kShareNameChars - 3;
}

bool NameUnc(const wchar_t* server, ShareName& name) {
  size_t length = ServerShareLength(server);
  if (length == 0) return false;
  name.text[0] = L'\\';
  name.text[1] = L'\\';
  wmemcpy(name.text + 2, server, length);
  name.length = length + 2;
  name.text[name.length] = L'\0';
  return true;
}

class SystemDriveFacts final : public DriveFacts {
 public:
  bool Target(wchar_t letter, wchar_t* out, size_t outChars) override {
    const wchar_t device[] = {letter, L':', L'\0'};
    return QueryDosDeviceW(device, out, DWORD(outChars)) != 0;
  }
  UINT Type(wchar_t letter) override {
    const wchar_t root[] = {letter, L':', L'\\', L'\0'};
    return GetDriveTypeW(root);
  }
};

SystemDriveFacts g_systemFacts;
DriveKindCache g_drives(g_systemFacts);

// A substituted drive may name another substituted drive; a loop of them
// is not followed forever.
constexpr int kMaxSubstSteps = 4;

}  // namespace

DriveKind ClassifyDrive(wchar_t letter, DriveFacts& facts) noexcept {
  letter = Upper(letter);
  for (int step = 0; step < kMaxSubstSteps; ++step) {
    wchar_t target[MAX_PATH + 8];
    if (!facts.Target(letter, target, MAX_PATH + 8)) break;
    target[MAX_PATH + 7] = L'\0';
    // A substituted drive's target is a path in the \??\ form.
    if (!StartsWithNoCase(target, L"\\??\\")) break;
    const wchar_t* rest = target + 4;
    if (StartsWithNoCase(rest, L"UNC\\")) return DriveKind::kRemote;
    if (!IsLetter(rest[0]) || rest[1] != L':') break;
    letter = Upper(rest[0]);
  }
  return facts.Type(letter) == DRIVE_REMOTE ? DriveKind::kRemote : DriveKind::kLocal;
}

DriveKind DriveKindCache::Kind(wchar_t letter, uint64_t nowMs) noexcept {
  const int index = Upper(letter) - L'A';
  if (index < 0 || index >= 26) return DriveKind::kLocal;
  const LONG64 slot = InterlockedCompareExchange64(&m_slots[index], 0, 0);
  if (slot != 0) {
    const uint64_t readAt = (uint64_t(slot) >> 1) - 1;
    if (nowMs - readAt < kDriveKindMs) return DriveKind(slot & 1);
  }
  const DriveKind kind = ClassifyDrive(letter, m_facts);
  InterlockedExchange64(&m_slots[index], LONG64(((nowMs + 1) << 1) | uint64_t(kind)));
  return kind;
}

bool RemoteShareOf(const wchar_t* path, ShareName& name) noexcept {
  if (path == nullptr) return false;
  const wchar_t* drive = nullptr;
  if (path[0] == L'\\' && path[1] == L'\\') {
    // \\?\ and \\.\: a drive, a UNC path or some other device.
    if ((path[2] == L'?' || path[2] == L'.') && path[3] == L'\\') {
      if (StartsWithNoCase(path + 4, L"UNC\\")) return NameUnc(path + 8, name);
      if (IsLetter(path[4]) && path[5] == L':') drive = path + 4;
      else return false;  // \\?\Volume{...}: a local volume; pipes and devices
    } else {
      return NameUnc(path + 2, name);
    }
  } else if (IsLetter(path[0]) && path[1] == L':') {
    drive = path;
  }
  // A path without a drive (relative or rooted) is answered as before.
  if (drive == nullptr) return false;
  if (g_drives.Kind(drive[0], GetTickCount64()) != DriveKind::kRemote) return false;
  name.text[0] = Upper(drive[0]);
  name.text[1] = L':';
  name.text[2] = L'\0';
  name.length = 2;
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
