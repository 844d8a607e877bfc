#include "log/LogLock.h"

namespace ssio {
namespace {

// Static storage: initialised when the module is loaded, deleted when it is
// unloaded, after DllMain's process detach has destroyed the log.
CriticalSection g_logLock;

}  // namespace

CriticalSection& LogLock() { return g_logLock; }

}  // namespace ssio
