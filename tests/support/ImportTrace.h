#pragma once
// What a loaded module asks of the system, seen through its own import
// address table: while a trace lives, the table's entries for the file,
// registry, heap, lock and TLS slot functions point at counting forwarders,
// and so do the in-process helpers it calls per item (critical sections,
// the last error, the C runtime's memory and string functions). The native
// calls it reaches through GetProcAddress (NtCreateFile and friends) are
// counted too: the pointers it already holds in its data are pointed at
// forwarders, and GetProcAddress hands out forwarders while the trace lives.
// Only the module's own calls are seen, not what the system DLLs do inside
// them, so the figures are the same under Wine and on Windows. The module's
// C++ allocations reach the heap through the C runtime's malloc (mingw) or
// HeapAlloc (MSVC's static runtime), and both are traced.
//
// One trace at a time in a process. Counting and the lists are safe on any
// thread (the module's own worker threads call through the same table).
#include <windows.h>

#include <string>
#include <utility>
#include <vector>

namespace ssio::test {

enum class CallKind {
  kFile,      // file-system calls, CloseHandle and the native ones included
  kRegistry,  // advapi32 registry calls
  kHeap,      // allocations: malloc, calloc, realloc, HeapAlloc and the like
  kLock,      // lock creation: critical sections, mutexes, events, semaphores
  kUser,      // GetUserNameW
  kThreadSlot,  // TLS slots: TlsAlloc, TlsFree
  kNotify,    // SHChangeNotify
  kCreate,    // opens and creates of files, by any route (also counted as kFile)
  kNative,    // ntdll calls reached through GetProcAddress (also counted as kFile)
  kLocal,     // in-process helpers: critical sections, last error, memcpy, wcslen, ...
};

struct TracedCall {
  const char* function;
  std::wstring path;  // the path argument, for the calls that take one
  DWORD thread = 0;   // the calling thread
};

class ImportTrace {
 public:
  // keepFileCalls: also record each file call with its path (otherwise only
  // counted, for loops that must not grow a list).
  explicit ImportTrace(HMODULE module, bool keepFileCalls = true);
  ~ImportTrace();
  ImportTrace(const ImportTrace&) = delete;
  ImportTrace& operator=(const ImportTrace&) = delete;

  // Whether the module's imports of CreateFileW and GetFileAttributesW were
  // found and redirected: without them there is nothing to trace.
  bool Ok() const { return m_ok; }
  // Whether the module imports function and the trace redirected it: a
  // count of 0 for a kind means something only for functions it imports.
  // For a native function: whether the trace found the module holding it
  // or can hand it out (GetProcAddress is redirected).
  bool Redirected(const char* function) const;

  void Clear();
  long Count(CallKind kind) const;
  // One function's calls since the last Clear.
  long CountOf(const char* function) const;
  // The functions of a kind that were called, with their counts, in the
  // trace's order.
  std::vector<std::pair<const char*, long>> CountsOf(CallKind kind) const;

  // Makes the module's allocations on the calling thread fail as when
  // memory runs out (null from malloc and HeapAlloc, what realloc was given
  // left as it was): the `count` after the next `skip`, which succeed.
  // Other threads allocate as usual. Ends with the trace.
  void FailAllocations(long count, long skip = 0);
  // How many allocations were failed since FailAllocations.
  long FailedAllocations() const;
  // Makes the module's RegSetValueExW calls answer error without writing,
  // from the one after the next `skip`: a value the registry refuses where
  // its key could be made (a key deleted meanwhile, a quota), which no
  // hive can be set up to do. Ends with the trace.
  void FailValueWrites(LONG error, long skip = 0);
  // A copy of the file calls so far (when kept).
  std::vector<TracedCall> FileCalls() const;
  // The paths SHChangeNotify was told about since the last call, in order
  // (always kept), taken out of the trace.
  std::vector<std::wstring> TakeNotifiedPaths();
  // Waits until a notice not yet taken is there, at most ms; false when
  // none came.
  bool WaitForNotice(DWORD ms) const;

 private:
  void TraceNatives();

  struct Patch {
    void** entry;
    void* original;
  };
  std::vector<Patch> m_patches;
  HMODULE m_module = nullptr;
  std::vector<const char*> m_redirected;
  bool m_ok = false;
};

}  // namespace ssio::test
