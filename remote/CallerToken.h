#pragma once
// Who asks: a host that impersonates its clients asks as them, and a
// decision made on a worker thread must be made as the same identity (its
// HKCU, its user name, its drive map, its right to the share). The caller's
// impersonation token is captured when the question is asked and worn by
// the worker while it decides; what the bound keeps is keyed by the logon
// session the token belongs to.
#include <windows.h>

#include "win/UniqueHandle.h"

namespace ssio {

struct CallerToken {
  UniqueHandle token;        // none: the thread does not impersonate
  LUID session = {0, 0};     // {0,0}: the process's own identity
};

// False when the thread impersonates but its token cannot be taken along:
// the question is then declined rather than decided as the process.
bool CaptureCaller(CallerToken& caller) noexcept;

inline bool SameSession(const LUID& a, const LUID& b) { return a.LowPart == b.LowPart && a.HighPart == b.HighPart; }

// Wears a captured token on the current thread for its scope.
class WornToken {
 public:
  explicit WornToken(HANDLE token) noexcept;
  ~WornToken();
  WornToken(const WornToken&) = delete;
  WornToken& operator=(const WornToken&) = delete;
  bool Ok() const { return m_ok; }

 private:
  bool m_worn = false;
  bool m_ok = true;
};

}  // namespace ssio
