#include "server/RuntimeRelease.h"

#include <windows.h>

#include <cstddef>  // defines __GLIBCXX__ where libstdc++ is the library

// GCC's static runtime (libstdc++, libgcc) assumes it lives as long as the
// process. What of it outlives FreeLibrary:
// - libstdc++'s emergency exception pool, allocated when the module loads
//   (18.5 KB in x86, 73 KB in x64), which __gnu_cxx::__freeres() returns;
// - the semaphore behind every mutex of the win32 thread layer (gthr-win32:
//   the exception pool's, the unwind table registry's in x86, the one of
//   function-local statics, emulated TLS's once an exception has been
//   thrown), made with CreateSemaphoreW and never closed: the mutexes live
//   in static storage;
// - the TLS slot that emulated TLS takes at its first use (the first throw
//   of a load) with TlsAlloc and never frees: emutls imports no TlsFree.
//   Once slots run out, emutls aborts the process.
// The runtime reaches all three system calls through the module's import
// slots, whose names are Windows' own and do not change with the compiler:
// defining those slots here makes the linker take them instead of
// kernel32's, so every semaphore and slot the runtime takes is recorded and
// given back at unload. The recorders reach kernel32 through imports of the
// same names under other link names (RuntimeImports.def, made by CMake), so
// the import table still shows what the module calls.
// MSVC's static runtime frees its own state at DLL_PROCESS_DETACH.

#if defined(__GLIBCXX__)
namespace __gnu_cxx {
void __freeres() noexcept;
}
#endif

#if defined(SSIO_WIN32_THREAD_RUNTIME)
#if defined(SSIO_STOP_ON_FULL_RUNTIME_TABLE)
#include "text/AssertStop.h"
#endif

extern "C" {
__declspec(dllimport) HANDLE WINAPI SsioKernelCreateSemaphoreW(SECURITY_ATTRIBUTES* attributes, LONG initial,
                                                               LONG maximum, const wchar_t* name);
__declspec(dllimport) DWORD WINAPI SsioKernelTlsAlloc();
__declspec(dllimport) BOOL WINAPI SsioKernelTlsFree(DWORD index);
}

namespace {

// What one load takes (counted by tests/dll/UnloadTest.cpp with the release
// left out): 1 semaphore, the exception pool's (x86: 2, with the unwind
// table registry's); the first throw adds emutls's semaphore and its TLS
// slot. Parts of the C++ library the module does not use today (locale,
// iostreams, thread keys) would add a few each. 64 rows hold all of that
// many times over; a build with tests stops the process when they run out,
// so a change that takes more is seen, and a release build leaves the rest
// where the runtime put it.
#if defined(SSIO_RUNTIME_KEPT_ROWS)
constexpr LONG kKeptRows = SSIO_RUNTIME_KEPT_ROWS;  // a test's variant: 0 runs out at load
#else
constexpr LONG kKeptRows = 64;
#endif

enum KeptKind : LONG { kFree = 0, kSemaphore = 1, kTlsSlot = 2 };

struct Kept {
  volatile LONG kind;
  ULONG_PTR value;
};

Kept g_kept[kKeptRows > 0 ? kKeptRows : 1];
volatile LONG g_keptCount = 0;

void Keep(KeptKind kind, ULONG_PTR value) {
  LONG row = InterlockedIncrement(&g_keptCount) - 1;
  if (row < 0 || row >= kKeptRows) {
#if defined(SSIO_STOP_ON_FULL_RUNTIME_TABLE)
    ssio::AssertStop("RuntimeRelease", __LINE__);
#endif
    return;
  }
  g_kept[row].value = value;
  InterlockedExchange(&g_kept[row].kind, kind);
}

HANDLE WINAPI KeepSemaphore(SECURITY_ATTRIBUTES* attributes, LONG initial, LONG maximum, const wchar_t* name) {
  HANDLE semaphore = SsioKernelCreateSemaphoreW(attributes, initial, maximum, name);
  if (semaphore != nullptr) Keep(kSemaphore, reinterpret_cast<ULONG_PTR>(semaphore));
  return semaphore;
}

DWORD WINAPI KeepTlsSlot() {
  DWORD index = SsioKernelTlsAlloc();
  if (index != TLS_OUT_OF_INDEXES) Keep(kTlsSlot, index);
  return index;
}

// A slot the runtime frees itself (a thread key of libstdc++) is no longer
// ours to free: Windows may hand its index to someone else.
BOOL WINAPI ForgetTlsSlot(DWORD index) {
  LONG count = g_keptCount;  // read once: it is volatile
  if (count > kKeptRows) count = kKeptRows;
  for (LONG row = 0; row < count; ++row) {
    if (g_kept[row].kind == kTlsSlot && g_kept[row].value == index &&
        InterlockedCompareExchange(&g_kept[row].kind, kFree, kTlsSlot) == kTlsSlot)
      break;
  }
  return SsioKernelTlsFree(index);
}

void GiveBackKept() {
  // The unwind registry still takes its mutex once more as the CRT
  // unregisters the module's tables after DllMain, but with no other
  // thread in the module that lock never waits on its semaphore.
  LONG count = g_keptCount;  // read once: it is volatile
  if (count > kKeptRows) count = kKeptRows;
  for (LONG row = 0; row < count; ++row) {
    LONG kind = InterlockedExchange(&g_kept[row].kind, kFree);
    if (kind == kSemaphore) CloseHandle(reinterpret_cast<HANDLE>(g_kept[row].value));
    if (kind == kTlsSlot) SsioKernelTlsFree(static_cast<DWORD>(g_kept[row].value));
  }
  g_keptCount = 0;
}

}  // namespace

#if defined(_WIN64)
#define SSIO_IMPORT_SLOT(name, argumentBytes) "__imp_" #name
#else
#define SSIO_IMPORT_SLOT(name, argumentBytes) "__imp__" #name "@" #argumentBytes
#endif
extern "C" {
extern decltype(&KeepSemaphore) const g_createSemaphoreSlot __asm__(SSIO_IMPORT_SLOT(CreateSemaphoreW, 16));
decltype(&KeepSemaphore) const g_createSemaphoreSlot = &KeepSemaphore;
extern decltype(&KeepTlsSlot) const g_tlsAllocSlot __asm__(SSIO_IMPORT_SLOT(TlsAlloc, 0));
decltype(&KeepTlsSlot) const g_tlsAllocSlot = &KeepTlsSlot;
extern decltype(&ForgetTlsSlot) const g_tlsFreeSlot __asm__(SSIO_IMPORT_SLOT(TlsFree, 4));
decltype(&ForgetTlsSlot) const g_tlsFreeSlot = &ForgetTlsSlot;
}
#endif

namespace ssio {

void ReleaseStaticRuntime() {
#if defined(SSIO_WIN32_THREAD_RUNTIME)
  GiveBackKept();
#endif
#if defined(__GLIBCXX__)
  __gnu_cxx::__freeres();
#endif
}

}  // namespace ssio
