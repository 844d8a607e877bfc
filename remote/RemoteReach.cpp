#include "remote/RemoteReach.h"

#include <cwchar>

namespace ssio {

Reach RemoteReach::Of(const wchar_t* path, DWORD attributes, ShareName& name) noexcept {
  if (path == nullptr) return Reach::kLocal;
  DriveKind kind = DriveKind::kLocal;
  if (RemoteShareOf(path, m_drives, m_clock, name, &kind)) return Reach::kShare;
  if (m_links.Below(path, name)) return Reach::kShare;
  if (kind == DriveKind::kRemovable && attributes == INVALID_FILE_ATTRIBUTES) attributes = m_facts.Attributes(path);
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return Reach::kLocal;
  // A folder link is remembered, so that what Explorer shows inside it once
  // the user opens it is bounded too (a link too long to keep is not).
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) m_links.Remember(path);
  if (kind == DriveKind::kRemovable) return Reach::kDecline;
  SetShareName(name, path, wcslen(path));
  return Reach::kShare;
}

bool RemoteReach::ShareOf(const wchar_t* path, ShareName& name) noexcept {
  return RemoteShareOf(path, m_drives, m_clock, name) || m_links.Below(path, name);
}

}  // namespace ssio
