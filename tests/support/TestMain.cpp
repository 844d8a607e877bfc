// googletest's main, with one difference. googletest starts a watcher
// thread when a thread first uses one of its thread-locals (a SCOPED_TRACE,
// say). Wine 8 faults when a process ends while one of its threads is still
// starting, so a test that passed in a millisecond could fail at exit. Here
// the main thread's watcher is started first, and main waits until it has
// come through its start-up: it has once it runs the thread-attach callback
// of this program.
#include <windows.h>

#include <gtest/gtest.h>

namespace {

HANDLE g_threadAttached = nullptr;

void NTAPI OnThreadEvent(PVOID, DWORD reason, PVOID) {
  if (reason == DLL_THREAD_ATTACH && g_threadAttached != nullptr) SetEvent(g_threadAttached);
}

}  // namespace

// The loader calls the program's TLS callbacks for every thread it starts.
#ifdef _MSC_VER
#pragma comment(linker, "/INCLUDE:_tls_used")
#ifdef _WIN64
#pragma comment(linker, "/INCLUDE:ssioTestThreadCallback")
#else
#pragma comment(linker, "/INCLUDE:_ssioTestThreadCallback")
#endif
#pragma const_seg(".CRT$XLY")
extern "C" const PIMAGE_TLS_CALLBACK ssioTestThreadCallback = OnThreadEvent;
#pragma const_seg()
#else
extern "C" __attribute__((section(".CRT$XLY"), used)) const PIMAGE_TLS_CALLBACK ssioTestThreadCallback =
    OnThreadEvent;
#endif

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  g_threadAttached = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  { SCOPED_TRACE("starts the thread-local watcher of the main thread"); }
  if (g_threadAttached != nullptr) {
    // Generous: only a stalled machine takes more than milliseconds.
    WaitForSingleObject(g_threadAttached, 30000);
  }
  int result = RUN_ALL_TESTS();
  return result;
}
