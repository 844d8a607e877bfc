#pragma once
// What the statically linked C++ runtime keeps for the life of the process,
// given back when the module is unloaded while the process goes on.

namespace ssio {

// Called from DllMain at DLL_PROCESS_DETACH when FreeLibrary unloads the
// module (reserved null), never at process exit, and after the module's
// own state is gone. Nothing of the module runs on other threads by then.
void ReleaseStaticRuntime();

}  // namespace ssio
