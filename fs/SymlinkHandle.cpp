/*
 * Keeps a link's target text in memory, with the handle lock held for both writing and reading it.
 */
#include "fs/SymlinkHandle.h"

namespace ssio {

SymlinkHandle::SymlinkHandle(const std::wstring& path) : PathOnlyHandle(path) {}

bool SymlinkHandle::Create() { return true; }

uint32_t SymlinkHandle::Write(const void* buffer, uint32_t /*count*/) {
  CriticalSectionLock lock(HandleLock());
  m_linkTarget.clear();
  // A null buffer leaves the target empty, so the call returns 0.
  if (buffer != nullptr) m_linkTarget = static_cast<const wchar_t*>(buffer);
  return static_cast<uint32_t>(m_linkTarget.size());
}

int32_t SymlinkHandle::GetKind() { return kHandleLink; }

std::wstring SymlinkHandle::LinkTarget() const {
  CriticalSectionLock lock(HandleLock());
  return m_linkTarget;
}

}  // namespace ssio
