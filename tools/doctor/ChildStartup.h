#pragma once
// A child doctor writes to the console, pipe or file that this one was
// given: its standard handles are passed on as they are.
#include <windows.h>

namespace ssio::doctor {

inline STARTUPINFOW StartupWithOurStdHandles() {
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  return startup;
}

}  // namespace ssio::doctor
