#pragma once
// The process-wide recursive log lock. It guards the diagnostic log and is
// always taken before a handle's own lock, never after. The operations of
// the log nest on one thread: a line can close and reopen the file, which
// logs its markers while the lock is held.
#include "win/CriticalSection.h"

namespace ssio {

CriticalSection& LogLock();

}  // namespace ssio
