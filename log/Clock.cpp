#include "log/Clock.h"

#include <algorithm>

#include "fs/TimeConversion.h"

namespace ssio {
namespace {

constexpr int kPictureChars = 48;

}  // namespace

uint64_t CurrentUnixSeconds() {
  SYSTEMTIME now;
  GetSystemTime(&now);
  FILETIME fileTime;
  if (!SystemTimeToFileTime(&now, &fileTime)) return 0;
  // The same process-wide ntdll slot as the last-write time of file handles.
  uint32_t seconds = 0;
  if (!FileTimeToUnixSeconds(fileTime, &seconds)) return 0;
  return seconds;
}

SYSTEMTIME UnixSecondsToLocalTime(uint64_t seconds) {
  uint64_t ticks = (seconds + kFileTimeEpochOffsetSeconds) * kFileTimeTicksPerSecond;
  FILETIME utc;
  utc.dwLowDateTime = static_cast<DWORD>(ticks);
  utc.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  FILETIME local = {};
  SYSTEMTIME time = {};
  FileTimeToLocalFileTime(&utc, &local);
  FileTimeToSystemTime(&local, &time);
  return time;
}

void FormatLocalTimestamp(const SYSTEMTIME& time, char (&text)[kTimestampBufferSize]) {
  static_assert(kTimestampBufferSize > 2 * kPictureChars, "room for both pictures and a terminator");
  std::fill(text, text + kTimestampBufferSize, '\0');
  int dateChars = GetDateFormatA(LOCALE_USER_DEFAULT, 0, &time, "yyyy'-'MM'-'dd", text, kPictureChars);
  char* timeStart = text;
  if (dateChars > 0) {
    // The count includes the terminator, which becomes the separating blank.
    text[dateChars - 1] = ' ';
    timeStart = text + dateChars;
  }
  // A cut time may leave no terminator of its own: the last byte stays one.
  GetTimeFormatA(LOCALE_USER_DEFAULT, 0, &time, "HH':'mm':'ss'", timeStart, kPictureChars);
}

std::string FormatLocalTimestamp(const SYSTEMTIME& time) {
  char text[kTimestampBufferSize];
  FormatLocalTimestamp(time, text);
  return std::string(text);
}

}  // namespace ssio
