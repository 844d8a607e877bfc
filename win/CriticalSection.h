#pragma once
// A recursive lock over a Win32 critical section, and its scope guard.
// Entering and leaving keep GetLastError(), so a guard may end a function
// whose caller still reads the error of the last system call. They keep it
// by themselves: both calls return nothing and never set the last error,
// even when they wait (the wait is a native call), so no keeper is needed,
// and the log's lock, taken twice for every item Explorer shows, costs two
// calls and not six.
#include <windows.h>

namespace ssio {

class CriticalSection {
 public:
  CriticalSection() { InitializeCriticalSection(&m_section); }
  ~CriticalSection() { DeleteCriticalSection(&m_section); }
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;

  void Enter() { EnterCriticalSection(&m_section); }
  void Leave() { LeaveCriticalSection(&m_section); }

 private:
  CRITICAL_SECTION m_section;
};

class CriticalSectionLock {
 public:
  explicit CriticalSectionLock(CriticalSection& section) : m_section(section) { m_section.Enter(); }
  ~CriticalSectionLock() { m_section.Leave(); }
  CriticalSectionLock(const CriticalSectionLock&) = delete;
  CriticalSectionLock& operator=(const CriticalSectionLock&) = delete;

 private:
  CriticalSection& m_section;
};

}  // namespace ssio
