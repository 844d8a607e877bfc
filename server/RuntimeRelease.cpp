#include "server/RuntimeRelease.h"

#include <windows.h>

#include <cstddef>  // defines __GLIBCXX__ where libstdc++ is the library

// GCC's static runtime (libstdc++, libgcc) assumes it lives as long as the
// process. Two things of it outlive FreeLibrary:
// - libstdc++'s emergency exception pool, allocated when the module loads
//   (18.5 KB in x86, 73 KB in x64), which __gnu_cxx::__freeres()
//   returns;
// - semaphores that libgcc's own objects create for their static mutexes
//   (the registry of unwind tables in x86, which the module's loading
//   registers, and the emulated thread-local storage once an exception has
//   been thrown) and never close. They are the module's only semaphores:
//   libgcc gets them here, through the import it calls, and they are
//   closed at unload. The runtime's other mutexes are SRW locks
//   (RuntimeThreads.cpp) and need no closing.
// MSVC's static runtime frees its own state at DLL_PROCESS_DETACH.

#if defined(__GLIBCXX__)
namespace __gnu_cxx {
void __freeres() noexcept;
}
#endif

#if defined(SSIO_WIN32_THREAD_RUNTIME)
namespace {

// libgcc makes one or two per load; the room is generous.
constexpr int kMaxSemaphores = 8;
HANDLE g_semaphores[kMaxSemaphores];
LONG g_semaphoreCount = 0;

HANDLE WINAPI CreateRuntimeSemaphore(SECURITY_ATTRIBUTES* attributes, LONG initial, LONG maximum,
                                     const wchar_t* name) {
  // The Ex form is a different import, so this does not call itself.
  HANDLE semaphore = CreateSemaphoreExW(attributes, initial, maximum, name, 0, SEMAPHORE_ALL_ACCESS);
  if (semaphore == nullptr) return nullptr;
  LONG slot = InterlockedIncrement(&g_semaphoreCount) - 1;
  if (slot < kMaxSemaphores) g_semaphores[slot] = semaphore;
  return semaphore;
}

}  // namespace

// The import slot that libgcc's objects call CreateSemaphoreW through.
// Defining it here makes the linker take this one instead of kernel32's.
#if defined(_WIN64)
#define SSIO_CREATE_SEMAPHORE_IMPORT "__imp_CreateSemaphoreW"
#else
#define SSIO_CREATE_SEMAPHORE_IMPORT "__imp__CreateSemaphoreW@16"
#endif
extern "C" {
extern decltype(&CreateRuntimeSemaphore) const g_createSemaphoreImport __asm__(SSIO_CREATE_SEMAPHORE_IMPORT);
decltype(&CreateRuntimeSemaphore) const g_createSemaphoreImport = &CreateRuntimeSemaphore;
}

namespace {

void CloseRuntimeSemaphores() {
  // The unwind registry still takes its mutex once more as the CRT
  // unregisters the module's tables after DllMain, but with no other
  // thread in the module that lock never waits on its semaphore.
  LONG count = g_semaphoreCount < kMaxSemaphores ? g_semaphoreCount : kMaxSemaphores;
  for (LONG i = 0; i < count; ++i) CloseHandle(g_semaphores[i]);
  g_semaphoreCount = 0;
}

}  // namespace
#endif

namespace ssio {

void ReleaseStaticRuntime() {
#if defined(SSIO_WIN32_THREAD_RUNTIME)
  CloseRuntimeSemaphores();
#endif
#if defined(__GLIBCXX__)
  __gnu_cxx::__freeres();
#endif
}

}  // namespace ssio
