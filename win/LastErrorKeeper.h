#pragma once
// Keeps the calling thread's last error across a scope: whatever system calls
// run inside it, GetLastError() afterwards reads what it read before. Every
// close, lock and log line that runs in the middle of the host's work goes
// through one of these, so our cleanup never hides the error of the call
// that failed.
#include <windows.h>

namespace ssio {

class LastErrorKeeper {
 public:
  LastErrorKeeper() noexcept : m_error(GetLastError()) {}
  ~LastErrorKeeper() { SetLastError(m_error); }
  LastErrorKeeper(const LastErrorKeeper&) = delete;
  LastErrorKeeper& operator=(const LastErrorKeeper&) = delete;

 private:
  DWORD m_error;
};

}  // namespace ssio
