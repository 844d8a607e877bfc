#include "dll/ProcessCounters.h"

#include <windows.h>

#include "win/LastErrorKeeper.h"
#include "win/UniqueHandle.h"

namespace ssio::test {

namespace {

// Kernel handle values are multiples of 4, handed out lowest first; a test
// process holds a few hundred. The system's handle table
// (NtQuerySystemInformation, SystemExtendedHandleInformation) would say
// the same, but under Wine 8 that query brings the wineserver down when
// another process starts at the same moment, and every process of the
// prefix with it.
constexpr ULONG_PTR kHandleStep = 4;
constexpr ULONG_PTR kHandleValues = ULONG_PTR(1) << 18;

bool IsLiveHandle(ULONG_PTR value) {
  DWORD flags = 0;
  return GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags) != 0;
}

}  // namespace

bool ProcessCounters::CanCountHandles() {
  UniqueHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!event) return false;
  ULONG_PTR value = reinterpret_cast<ULONG_PTR>(event.Get());
  bool live = IsLiveHandle(value);
  event.Reset();
  return live && !IsLiveHandle(value) && value < kHandleValues;
}

int64_t ProcessCounters::Handles() {
  // Every closed value fails its query: the caller's last error is not ours to change.
  LastErrorKeeper keepError;
  int64_t count = 0;
  for (ULONG_PTR value = kHandleStep; value < kHandleValues; value += kHandleStep) count += IsLiveHandle(value);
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

int64_t ProcessCounters::TlsSlots() {
  constexpr int kSlots = TLS_MINIMUM_AVAILABLE + 1024;
  DWORD taken[kSlots];
  int free = 0;
  while (free < kSlots && (taken[free] = TlsAlloc()) != TLS_OUT_OF_INDEXES) ++free;
  for (int i = 0; i < free; ++i) TlsFree(taken[i]);
  return kSlots - free;
}

}  // namespace ssio::test
