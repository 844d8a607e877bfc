#pragma once
// File times to seconds since 1970 through ntdll's RtlTimeToSecondsSince1970.
// The function pointer is one process-wide slot, shared by the last-write
// time of file handles and by the log's clock.
#include <windows.h>

#include <cstdint>

namespace ssio {

// A FILETIME counts 100 ns ticks since 1601-01-01 00:00:00 UTC; this many
// seconds lie between that origin and 1970-01-01.
inline constexpr uint64_t kFileTimeEpochOffsetSeconds = 11644473600ull;
inline constexpr uint64_t kFileTimeTicksPerSecond = 10000000ull;

// False when the function cannot be resolved (the next call tries again) or
// when time lies outside its range (before 1970 or after 2106).
bool FileTimeToUnixSeconds(const FILETIME& time, uint32_t* seconds);

}  // namespace ssio
