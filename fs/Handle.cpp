#include "fs/Handle.h"

#include "fs/DeletePending.h"

namespace ssio {

SyncHandle::SyncHandle(const std::wstring& path) : m_path(path.c_str()) {}

SyncHandle::~SyncHandle() = default;

std::wstring SyncHandle::GetName() {
  CriticalSectionLock lock(m_lock);
  size_t slash = m_path.find_last_of(L"\\/");
  if (slash == std::wstring::npos) return m_path;
  return m_path.substr(slash + 1);
}

uint64_t SyncHandle::GetModifiedTime() { return UINT64_MAX; }

uint64_t SyncHandle::GetSize() { return 0; }

void SyncHandle::Close() {
  CriticalSectionLock lock(m_lock);
  CloseOsHandle();
  m_mode = kClosedMode;
  m_lastError = 0;
}

bool SyncHandle::Flush() { return false; }

bool SyncHandle::DeleteStreams() { return false; }

bool SyncHandle::Create() { return false; }

bool SyncHandle::IsDeletePending() { return false; }

uint32_t SyncHandle::LastError() const {
  CriticalSectionLock lock(m_lock);
  return m_lastError;
}

int32_t SyncHandle::Mode() const {
  CriticalSectionLock lock(m_lock);
  return m_mode;
}

void SyncHandle::AdoptOsHandle(HANDLE handle) {
  m_osHandle.Reset(handle);
  m_open.store(m_osHandle.IsValid(), std::memory_order_release);
}

void SyncHandle::CloseOsHandle() {
  m_open.store(false, std::memory_order_release);
  m_osHandle.Reset();
}

void SyncHandle::CaptureError(DWORD operationError) {
  CriticalSectionLock lock(m_lock);
  m_lastError = m_osHandle.IsValid() ? 0 : operationError;
}

bool SyncHandle::ProbeDeletePending() {
  CriticalSectionLock lock(m_lock);
  if (!m_osHandle.IsValid()) return false;
  return QueryDeletePending(m_osHandle.Get());
}

}  // namespace ssio
