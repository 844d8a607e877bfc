#pragma once
// Serialises the appends of every process of the session that writes one log
// file. Explorer and every program with a file dialog share the file; an
// append-only handle gives atomic appends on local NTFS, but Wine (and some
// network redirectors) find the end of file and then write there, so two
// processes can land on the same offset and overwrite each other's lines.
// A named mutex keyed on the log path closes that gap.
//
// A holder that does not let go (a host suspended in a debugger, say) must
// not stall every other host: a wait is bounded, a line that times out is
// written without the lock, and the next lines only try the lock until it is
// free again.
#include <windows.h>

#include <string>

#include "win/UniqueHandle.h"

namespace ssio {

// "Local\SyncShellIconOverlay.log." and a 64-bit hash of the path in hex: a
// kernel object name may hold no backslash after its namespace and at most
// MAX_PATH characters, which a path can exceed.
std::wstring AppendLockName(const std::wstring& logPath);

class AppendLock {
 public:
  static constexpr DWORD kWaitMilliseconds = 100;

  AppendLock() = default;
  AppendLock(const AppendLock&) = delete;
  AppendLock& operator=(const AppendLock&) = delete;

  // Opens or creates the mutex of logPath; without one, appends go unlocked.
  void Attach(const std::wstring& logPath);

  // True when the caller now holds the mutex and must call Release.
  bool Acquire();
  void Release();

 private:
  UniqueHandle m_mutex;
  bool m_holderStuck = false;
};

class AppendLockScope {
 public:
  explicit AppendLockScope(AppendLock& lock) : m_lock(lock), m_held(lock.Acquire()) {}
  ~AppendLockScope() {
    if (m_held) m_lock.Release();
  }
  AppendLockScope(const AppendLockScope&) = delete;
  AppendLockScope& operator=(const AppendLockScope&) = delete;

 private:
  AppendLock& m_lock;
  bool m_held;
};

}  // namespace ssio
