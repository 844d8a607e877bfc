#include "fs/SymlinkHandle.h"

namespace ssio {

SymlinkHandle::SymlinkHandle(const std::wstring& path) : FileHandle(path) {}

bool SymlinkHandle::Seek(uint64_t) { return false; }
bool SymlinkHandle::SetSize(uint64_t) { return false; }
uint64_t SymlinkHandle::GetSize() { return 0; }
bool SymlinkHandle::Open(int32_t, uint32_t, uint32_t) { return false; }
uint32_t SymlinkHandle::Read(void*, uint32_t) { return 0; }
bool SymlinkHandle::ReadAt(void*, uint32_t, uint64_t) { return false; }
bool SymlinkHandle::WriteAt(const void*, uint32_t, uint64_t) { return false; }
bool SymlinkHandle::Flush() { return false; }
bool SymlinkHandle::CopyFrom(const std::wstring&, int32_t) { return false; }
bool SymlinkHandle::Create() { return true; }

uint32_t SymlinkHandle::Write(const void* buffer, uint32_t /*count*/) {
  CriticalSectionLock lock(HandleLock());
  m_linkTarget.clear();
  if (buffer != nullptr) m_linkTarget = static_cast<const wchar_t*>(buffer);
  return static_cast<uint32_t>(m_linkTarget.size());
}

int32_t SymlinkHandle::GetKind() { return kHandleLink; }

std::wstring SymlinkHandle::LinkTarget() const {
  CriticalSectionLock lock(HandleLock());
  return m_linkTarget;
}

}  // namespace ssio
