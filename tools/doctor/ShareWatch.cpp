/*
 * Names the network share behind a path and keeps the run's list of shares that stopped answering,
 * which Ask consults before it starts any work.
 */
#include "doctor/ShareWatch.h"

namespace ssio::doctor {
namespace {

bool SameName(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), int(a.size()), b.c_str(), int(b.size()), TRUE) == CSTR_EQUAL;
}

}  // namespace

std::wstring ShareWatch::ShareOf(const std::wstring& path) {
  std::wstring rest = path;
  // \\?\UNC\srv\share\dir becomes \\srv\share\dir, and the text before its fourth backslash,
  // \\srv\share, is the result. A bare \\srv names no share and gives an empty string.
  if (rest.compare(0, 8, L"\\\\?\\UNC\\") == 0) rest = L"\\\\" + rest.substr(8);
  else if (rest.compare(0, 4, L"\\\\?\\") == 0) rest = rest.substr(4);
  if (rest.compare(0, 2, L"\\\\") == 0) {
    size_t server = rest.find(L'\\', 2);
    if (server == std::wstring::npos || server == 2) return std::wstring();
    size_t share = rest.find(L'\\', server + 1);
    return rest.substr(0, share == std::wstring::npos ? rest.size() : share);
  }
  if (rest.size() >= 2 && rest[1] == L':') {
    std::wstring drive = rest.substr(0, 2);
    if (GetDriveTypeW((drive + L"\\").c_str()) == DRIVE_REMOTE) return drive;
  }
  return std::wstring();
}

bool ShareWatch::IsDead(const std::wstring& share) const {
  for (const std::wstring& dead : m_dead)
    if (SameName(dead, share)) return true;
  return false;
}

ShareWatch& Shares() {
  static ShareWatch watch;
  return watch;
}

}  // namespace ssio::doctor
