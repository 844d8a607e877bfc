#pragma once
// A recursive lock over a Win32 critical section, and its scope guard.
// Entering and leaving keep GetLastError(), so a guard may end a function
// whose caller still reads the error of the last system call.
#include <windows.h>

#include "win/LastErrorKeeper.h"

namespace ssio {

class CriticalSection {
 public:
  CriticalSection() { InitializeCriticalSection(&m_section); }
  ~CriticalSection() { DeleteCriticalSection(&m_section); }
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;

  void Enter() {
    LastErrorKeeper keepError;
    EnterCriticalSection(&m_section);
  }
  void Leave() {
    LastErrorKeeper keepError;
    LeaveCriticalSection(&m_section);
  }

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
