#include "log/AppendLock.h"

#include <cstdint>

#include "win/LastErrorKeeper.h"
#include "text/strfmt.h"

namespace ssio {

std::wstring AppendLockName(const std::wstring& logPath) {
  // FNV-1a over the UTF-16 units. Every process builds the path the same
  // way from the same folder, so the exact text is the key.
  uint64_t hash = 14695981039346656037ull;
  for (wchar_t unit : logPath) {
    hash ^= static_cast<uint16_t>(unit);
    hash *= 1099511628211ull;
  }
  return FormatWide(L"Local\\SyncShellIconOverlay.log.%08x%08x", static_cast<unsigned>(hash >> 32),
                    static_cast<unsigned>(hash));
}

void AppendLock::Attach(const std::wstring& logPath) {
  LastErrorKeeper keepError;
  m_mutex.Reset(CreateMutexW(nullptr, FALSE, AppendLockName(logPath).c_str()));
  m_holderStuck = false;
}

bool AppendLock::Acquire() {
  if (!m_mutex) return false;
  DWORD result;
  {
    LastErrorKeeper keepError;
    result = WaitForSingleObject(m_mutex.Get(), m_holderStuck ? 0 : kWaitMilliseconds);
  }
  // An abandoned mutex is ours now: its holder died, maybe in mid-line.
  if (result == WAIT_OBJECT_0 || result == WAIT_ABANDONED) {
    m_holderStuck = false;
    return true;
  }
  m_holderStuck = true;
  return false;
}

void AppendLock::Release() {
  LastErrorKeeper keepError;
  ReleaseMutex(m_mutex.Get());
}

}  // namespace ssio
