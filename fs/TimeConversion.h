#pragma once
// File times to seconds since 1970 through ntdll's RtlTimeToSecondsSince1970.
// The function pointer is one process-wide slot, shared by the last-write
// time of file handles and by the log's clock.
#include <windows.h>

#include <cstdint>

namespace ssio {

// False when the function cannot be resolved (the next call tries again) or
// when time lies outside its range (before 1970 or after 2106).
bool FileTimeToUnixSeconds(const FILETIME& time, uint32_t* seconds);

}  // namespace ssio
