#pragma once
// The log's clock: the current time as seconds since 1970, back to the
// user's local calendar time, and the time-stamp text of a log line.
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace ssio {

// Whole seconds since 1970-01-01 00:00:00 UTC; 0 when the conversion
// function of ntdll is unavailable or the time lies outside its range.
uint64_t CurrentUnixSeconds();

// The calendar time of seconds since 1970 in the user's local time zone.
SYSTEMTIME UnixSecondsToLocalTime(uint64_t seconds);

// "yyyy-MM-dd HH:mm:ss" through the user's default locale; only the time
// when the date cannot be formatted, empty when neither can.
std::string FormatLocalTimestamp(const SYSTEMTIME& time);
// The same text into a caller's buffer, always terminated: no heap block.
constexpr size_t kTimestampBufferSize = 97;
void FormatLocalTimestamp(const SYSTEMTIME& time, char (&text)[kTimestampBufferSize]);

}  // namespace ssio
