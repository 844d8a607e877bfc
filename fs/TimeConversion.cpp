/*
 * Converts a FILETIME by calling an ntdll function that is looked up on first use and then kept in
 * an atomic slot.
 */
#include "fs/TimeConversion.h"

#include <atomic>

#include "fs/LoadProcTable.h"

namespace ssio {

namespace {

using RtlTimeToSecondsSince1970Fn = BOOLEAN(WINAPI*)(const LARGE_INTEGER* time, ULONG* seconds);

// Filled without a lock: concurrent first uses both resolve the function
// and store the same address.
std::atomic<void*> g_rtlTimeToSecondsSince1970{nullptr};

RtlTimeToSecondsSince1970Fn ResolveConversion() {
  void* slot = g_rtlTimeToSecondsSince1970.load(std::memory_order_acquire);
  if (slot == nullptr) {
    void* slots[1] = {nullptr};
    // On failure the slot stays null, so nothing wrong is cached.
    if (!LoadProcTable(slots, "ntdll.dll\0RtlTimeToSecondsSince1970\0\0")) return nullptr;
    slot = slots[0];
    g_rtlTimeToSecondsSince1970.store(slot, std::memory_order_release);
  }
  return reinterpret_cast<RtlTimeToSecondsSince1970Fn>(slot);
}

}  // namespace

bool FileTimeToUnixSeconds(const FILETIME& time, uint32_t* seconds) {
  RtlTimeToSecondsSince1970Fn convert = ResolveConversion();
  if (convert == nullptr || seconds == nullptr) return false;
  LARGE_INTEGER ticks;
  // The two halves form one 64-bit count of 100 ns ticks since 1601: 116444736010000000 gives 1.
  ticks.LowPart = time.dwLowDateTime;
  ticks.HighPart = static_cast<LONG>(time.dwHighDateTime);
  // A local takes the result, leaving the caller's value untouched on failure.
  ULONG result = 0;
  if (!convert(&ticks, &result)) return false;
  *seconds = result;
  return true;
}

}  // namespace ssio
