#include "dll/ProcessCounters.h"

#include <windows.h>

namespace ssio::test {

namespace {

// SystemExtendedHandleInformation: one entry per handle of every process,
// with the owner's id at full width.
constexpr ULONG kSystemExtendedHandleInformation = 64;
constexpr LONG kStatusInfoLengthMismatch = static_cast<LONG>(0xC0000004);

struct HandleEntry {
  void* object;
  ULONG_PTR processId;
  ULONG_PTR handle;
  ULONG grantedAccess;
  USHORT creatorBackTraceIndex;
  USHORT objectTypeIndex;
  ULONG attributes;
  ULONG reserved;
};

struct HandleTable {
  ULONG_PTR count;
  ULONG_PTR reserved;
  HandleEntry entries[1];
};

using QuerySystemInformationFn = LONG(WINAPI*)(ULONG, void*, ULONG, ULONG*);

QuerySystemInformationFn QuerySystemInformation() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  if (ntdll == nullptr) return nullptr;
  return reinterpret_cast<QuerySystemInformationFn>(
      reinterpret_cast<void*>(GetProcAddress(ntdll, "NtQuerySystemInformation")));
}

}  // namespace

ProcessCounters::ProcessCounters() = default;

ProcessCounters::~ProcessCounters() {
  if (m_buffer) VirtualFree(m_buffer, 0, MEM_RELEASE);
}

bool ProcessCounters::Query() {
  static const QuerySystemInformationFn query = QuerySystemInformation();
  if (query == nullptr) return false;
  for (size_t size = m_size ? m_size : size_t(1) << 20; size <= (size_t(1) << 28); size *= 2) {
    if (m_buffer == nullptr || m_size < size) {
      if (m_buffer) VirtualFree(m_buffer, 0, MEM_RELEASE);
      m_buffer = VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
      m_size = m_buffer ? size : 0;
      if (m_buffer == nullptr) return false;
    }
    ULONG needed = 0;
    LONG status = query(kSystemExtendedHandleInformation, m_buffer, static_cast<ULONG>(m_size), &needed);
    if (status == 0) return true;
    if (status != kStatusInfoLengthMismatch) return false;
  }
  return false;
}

bool ProcessCounters::CanCountHandles() { return Query(); }

int64_t ProcessCounters::Handles() {
  if (!Query()) return -1;
  const HandleTable* table = static_cast<const HandleTable*>(m_buffer);
  const ULONG_PTR self = GetCurrentProcessId();
  int64_t count = 0;
  for (ULONG_PTR i = 0; i < table->count; ++i) count += table->entries[i].processId == self;
  return count;
}

int64_t ProcessCounters::HeapBytes() {
  HANDLE heaps[256];
  DWORD count = GetProcessHeaps(256, heaps);
  if (count > 256) count = 256;
  int64_t bytes = 0;
  for (DWORD i = 0; i < count; ++i) {
    if (!HeapLock(heaps[i])) continue;
    PROCESS_HEAP_ENTRY entry = {};
    while (HeapWalk(heaps[i], &entry)) {
      if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) bytes += entry.cbData;
    }
    HeapUnlock(heaps[i]);
  }
  return bytes;
}

}  // namespace ssio::test
