// For the module variant that keeps what the static runtime holds at
// unload, as the module did before it gave it back: the unload test loads
// it to show that its counters see that leak.
#include "server/RuntimeRelease.h"

namespace ssio {

void ReleaseStaticRuntime() {}

}  // namespace ssio
