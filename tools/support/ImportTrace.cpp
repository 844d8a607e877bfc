/*
 * Counts the calls a loaded module makes to a table of system and C runtime functions by swapping
 * addresses in that module's import table for forwarders. The constructor walks the table, puts a
 * forwarder in each matching entry and remembers the original; a forwarder notes the call and
 * passes it on; the destructor puts the originals back. The counts and lists are global to the
 * process, not held in the object, so constructing a second trace clears what the first had
 * gathered. The destructor writes into the module's memory, so the module must stay loaded as long
 * as the trace lives.
 */
#include "support/ImportTrace.h"

#include <shlobj.h>
#include <shlwapi.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "win/LastErrorKeeper.h"

namespace ssio::test {
namespace {

// CallKind values are used directly as indexes into g_counts, so this must stay above the largest
// of them.
constexpr int kKinds = 6;
std::atomic<long> g_counts[kKinds];
// Guards g_fileCalls and g_notified, which calls on different threads may append to at once. The
// counts are atomic and stay outside it.
std::mutex g_listLock;
std::vector<TracedCall> g_fileCalls;
std::vector<std::wstring> g_notified;
std::atomic<bool> g_keepFileCalls{false};

// Counts a call of every kind, but records details only for file calls, and only while recording
// is on. The flag is tested before the lock is taken, so a trace that only counts adds no locking
// to the module's calls.
void Note(CallKind kind, const char* function, const wchar_t* path) {
  g_counts[static_cast<int>(kind)].fetch_add(1, std::memory_order_relaxed);
  if (kind != CallKind::kFile || !g_keepFileCalls.load(std::memory_order_relaxed)) return;
  // Recording allocates in this program, not in the traced module, so it
  // is not counted; the error the caller will read is the original's.
  LastErrorKeeper keepError;
  // Declared after keepError and so destroyed before it: the lock is released first and the last
  // error is put back after that.
  std::lock_guard<std::mutex> lock(g_listLock);
  g_fileCalls.push_back({function, path != nullptr ? path : L"", GetCurrentThreadId()});
}

// SHChangeNotify names its item in the third argument, as a path only
// with SHCNF_PATHW.
void* g_notifyOriginal = nullptr;
// Written by hand because the path is not the first argument here and the flags decide whether
// there is one. It records each notification whatever g_keepFileCalls says.
void WINAPI NotifyForwarder(LONG event, UINT flags, LPCVOID item1, LPCVOID item2) {
  g_counts[static_cast<int>(CallKind::kNotify)].fetch_add(1, std::memory_order_relaxed);
  {
    // The inner scope ends before the original is called, so the list lock is not held while the
    // shell runs.
    LastErrorKeeper keepError;
    std::lock_guard<std::mutex> lock(g_listLock);
    // The mask drops modifier bits before the comparison: SHCNF_PATHW | SHCNF_FLUSH is 0x1005, and
    // 0x1005 & 0xFF leaves 0x0005, which is SHCNF_PATHW. An item given as an ID list, or a null
    // one, is recorded as an empty string, so the list still has one element per notification.
    g_notified.push_back((flags & SHCNF_TYPE) == SHCNF_PATHW && item1 != nullptr
                             ? std::wstring(static_cast<const wchar_t*>(item1))
                             : std::wstring());
  }
  reinterpret_cast<decltype(&SHChangeNotify)>(g_notifyOriginal)(event, flags, item1, item2);
}

// The path of the calls whose first argument is one.
template <class... A>
const wchar_t* PathOf(A...) {
  return nullptr;
}
// Overload resolution prefers this one when the first argument is exactly const wchar_t*. Handles,
// narrow strings and writable wchar_t* buffers go to the overload above, so CreateFileA and
// ReadFile are recorded with an empty path. For CopyFileW and MoveFileExW the path is the source.
template <class... A>
const wchar_t* PathOf(const wchar_t* path, A...) {
  return path;
}

// One forwarder per traced function: counts, then calls what the import
// table held. Id keeps two functions of the same type apart.
template <int Id, class Fn>
struct Forwarder;

// The static members exist once per Id and type. DeleteFileW and RemoveDirectoryW have the same
// type, so without Id they would share one original and one would end up calling the other.
template <int Id, class R, class... A>
struct Forwarder<Id, R(WINAPI*)(A...)> {
  static inline void* original = nullptr;
  static inline const char* function = nullptr;
  static inline CallKind kind = CallKind::kFile;
  // It has the traced function's own signature and calling convention, so its address can stand in
  // the import entry. Noting comes before the original call, so nothing runs afterwards that could
  // change the last error it sets.
  static R WINAPI Call(A... args) {
    Note(kind, function, PathOf(args...));
    return reinterpret_cast<R(WINAPI*)(A...)>(original)(args...);
  }
};

#if defined(_M_IX86) || defined(__i386__)
// The C runtime's functions are cdecl, which is another type only on x86.
template <int Id, class R, class... A>
struct Forwarder<Id, R (*)(A...)> {
  static inline void* original = nullptr;
  static inline const char* function = nullptr;
  static inline CallKind kind = CallKind::kHeap;
  // A cdecl caller removes the arguments itself while a stdcall function removes its own, so a
  // forwarder of the wrong kind would unbalance the stack. Elsewhere WINAPI makes no separate
  // type, and this specialization would collide with the one above.
  static R Call(A... args) {
    Note(kind, function, PathOf(args...));
    return reinterpret_cast<R (*)(A...)>(original)(args...);
  }
};
#endif

// The C runtime's allocators as plain function types, without the
// calling-convention attributes their declarations carry.
using MallocFn = void* (*)(size_t);
using CallocFn = void* (*)(size_t, size_t);
using ReallocFn = void* (*)(void*, size_t);
using StrdupFn = char* (*)(const char*);
using WcsdupFn = wchar_t* (*)(const wchar_t*);

// Ties an import name to the code that replaces it and to the slot where that code looks for the
// function to call on.
struct Row {
  const char* function;
  void* forwarder;
  void** original;
};

// Fills the forwarder's name and kind before handing out its address, so they are set before any
// import entry can lead to it.
template <int Id, class Fn>
Row MakeRow(const char* function, CallKind kind) {
  using F = Forwarder<Id, Fn>;
  F::function = function;
  F::kind = kind;
  return {function, reinterpret_cast<void*>(&F::Call), &F::original};
}

// Built on the first call and kept for the rest of the process, so pointers to rows stay valid. A
// new function needs an Id not yet used with its type.
const std::vector<Row>& Rows() {
  using K = CallKind;
  static const std::vector<Row> rows = {
      MakeRow<1, decltype(&CreateFileW)>("CreateFileW", K::kFile),
      MakeRow<2, decltype(&CreateFileA)>("CreateFileA", K::kFile),
      MakeRow<3, decltype(&GetFileAttributesW)>("GetFileAttributesW", K::kFile),
      MakeRow<4, decltype(&GetFileAttributesA)>("GetFileAttributesA", K::kFile),
      MakeRow<5, decltype(&GetFileAttributesExW)>("GetFileAttributesExW", K::kFile),
      MakeRow<6, decltype(&FindFirstFileW)>("FindFirstFileW", K::kFile),
      MakeRow<7, decltype(&FindFirstFileExW)>("FindFirstFileExW", K::kFile),
      MakeRow<8, decltype(&FindNextFileW)>("FindNextFileW", K::kFile),
      MakeRow<9, decltype(&FindClose)>("FindClose", K::kFile),
      MakeRow<10, decltype(&GetFileSizeEx)>("GetFileSizeEx", K::kFile),
      MakeRow<11, decltype(&GetFileSize)>("GetFileSize", K::kFile),
      MakeRow<12, decltype(&GetFileInformationByHandle)>("GetFileInformationByHandle", K::kFile),
      MakeRow<13, decltype(&GetFileInformationByHandleEx)>("GetFileInformationByHandleEx", K::kFile),
      MakeRow<14, decltype(&ReadFile)>("ReadFile", K::kFile),
      MakeRow<15, decltype(&WriteFile)>("WriteFile", K::kFile),
      MakeRow<16, decltype(&SetFilePointer)>("SetFilePointer", K::kFile),
      MakeRow<17, decltype(&SetFilePointerEx)>("SetFilePointerEx", K::kFile),
      MakeRow<18, decltype(&GetFinalPathNameByHandleW)>("GetFinalPathNameByHandleW", K::kFile),
      MakeRow<19, decltype(&CopyFileW)>("CopyFileW", K::kFile),
      MakeRow<20, decltype(&DeleteFileW)>("DeleteFileW", K::kFile),
      MakeRow<21, decltype(&MoveFileExW)>("MoveFileExW", K::kFile),
      MakeRow<22, decltype(&CreateDirectoryW)>("CreateDirectoryW", K::kFile),
      MakeRow<23, decltype(&RemoveDirectoryW)>("RemoveDirectoryW", K::kFile),
      MakeRow<24, decltype(&SetFileAttributesW)>("SetFileAttributesW", K::kFile),
      MakeRow<25, decltype(&SetFileInformationByHandle)>("SetFileInformationByHandle", K::kFile),
      MakeRow<26, decltype(&FlushFileBuffers)>("FlushFileBuffers", K::kFile),
      MakeRow<27, decltype(&CloseHandle)>("CloseHandle", K::kFile),
      MakeRow<28, decltype(&PathFileExistsW)>("PathFileExistsW", K::kFile),
      MakeRow<40, decltype(&RegOpenKeyExW)>("RegOpenKeyExW", K::kRegistry),
      MakeRow<41, decltype(&RegQueryValueExW)>("RegQueryValueExW", K::kRegistry),
      MakeRow<42, decltype(&RegCloseKey)>("RegCloseKey", K::kRegistry),
      MakeRow<43, decltype(&RegCreateKeyExW)>("RegCreateKeyExW", K::kRegistry),
      MakeRow<44, decltype(&RegSetValueExW)>("RegSetValueExW", K::kRegistry),
      MakeRow<45, decltype(&RegDeleteKeyW)>("RegDeleteKeyW", K::kRegistry),
      MakeRow<46, decltype(&RegDeleteValueW)>("RegDeleteValueW", K::kRegistry),
      MakeRow<47, decltype(&RegGetValueW)>("RegGetValueW", K::kRegistry),
      MakeRow<48, decltype(&RegEnumKeyExW)>("RegEnumKeyExW", K::kRegistry),
      MakeRow<60, MallocFn>("malloc", K::kHeap),
      MakeRow<61, CallocFn>("calloc", K::kHeap),
      MakeRow<62, ReallocFn>("realloc", K::kHeap),
      MakeRow<63, StrdupFn>("_strdup", K::kHeap),
      MakeRow<64, WcsdupFn>("_wcsdup", K::kHeap),
      MakeRow<65, decltype(&HeapAlloc)>("HeapAlloc", K::kHeap),
      MakeRow<66, decltype(&HeapReAlloc)>("HeapReAlloc", K::kHeap),
      MakeRow<67, decltype(&LocalAlloc)>("LocalAlloc", K::kHeap),
      MakeRow<68, decltype(&GlobalAlloc)>("GlobalAlloc", K::kHeap),
      MakeRow<80, decltype(&InitializeCriticalSection)>("InitializeCriticalSection", K::kLock),
      MakeRow<81, decltype(&InitializeCriticalSectionAndSpinCount)>("InitializeCriticalSectionAndSpinCount",
                                                                    K::kLock),
      MakeRow<82, decltype(&InitializeCriticalSectionEx)>("InitializeCriticalSectionEx", K::kLock),
      MakeRow<83, decltype(&CreateMutexW)>("CreateMutexW", K::kLock),
      MakeRow<84, decltype(&CreateMutexA)>("CreateMutexA", K::kLock),
      MakeRow<85, decltype(&CreateEventW)>("CreateEventW", K::kLock),
      MakeRow<86, decltype(&CreateEventA)>("CreateEventA", K::kLock),
      MakeRow<87, decltype(&CreateSemaphoreW)>("CreateSemaphoreW", K::kLock),
      MakeRow<88, decltype(&CreateSemaphoreA)>("CreateSemaphoreA", K::kLock),
      MakeRow<100, decltype(&GetUserNameW)>("GetUserNameW", K::kUser),
      Row{"SHChangeNotify", reinterpret_cast<void*>(&NotifyForwarder), &g_notifyOriginal},
  };
  return rows;
}

// Matches by exact, case-sensitive name and ignores which DLL the import comes from, so malloc is
// found under any runtime DLL. Null means the function is not traced.
const Row* FindRow(const char* function) {
  for (const Row& row : Rows())
    if (std::strcmp(row.function, function) == 0) return &row;
  return nullptr;
}

// Import entries often lie in read-only pages, where a plain write would fault. The page is made
// writable for the one store and then gets its former protection back; false means nothing was
// written.
bool WriteEntry(void** entry, void* value) {
  DWORD old = 0;
  if (!VirtualProtect(entry, sizeof *entry, PAGE_READWRITE, &old)) return false;
  *entry = value;
  VirtualProtect(entry, sizeof *entry, old, &old);
  return true;
}

}  // namespace

// Clears before patching, so the counts start from zero for this module. Only this module's own
// import table changes; calls from other modules, or through addresses got from GetProcAddress,
// are not seen.
ImportTrace::ImportTrace(HMODULE module, bool keepFileCalls) {
  Clear();
  g_keepFileCalls = keepFileCalls;
  if (module == nullptr) return;
  auto* base = reinterpret_cast<BYTE*>(module);
  auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
  auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  // A zero address means the module has no import directory to walk.
  if (imports.VirtualAddress == 0) return;
  bool createFile = false, attributes = false;
  auto* descriptor = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
  for (; descriptor->Name != 0; ++descriptor) {
    // Without the lookup table the names are gone once bound; the entries
    // are then matched by the address the function has in its DLL.
    HMODULE dll = GetModuleHandleA(reinterpret_cast<const char*>(base + descriptor->Name));
    // The name table and the address table run in parallel, one element per import, so both
    // pointers advance together.
    auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(
        base + (descriptor->OriginalFirstThunk != 0 ? descriptor->OriginalFirstThunk : descriptor->FirstThunk));
    auto* entries = reinterpret_cast<IMAGE_THUNK_DATA*>(base + descriptor->FirstThunk);
    for (; names->u1.AddressOfData != 0; ++names, ++entries) {
      void** entry = reinterpret_cast<void**>(&entries->u1.Function);
      const Row* row = nullptr;
      if (descriptor->OriginalFirstThunk != 0) {
        // An import by ordinal carries no name to look up and stays untraced.
        if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
        auto* byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
        row = FindRow(reinterpret_cast<const char*>(byName->Name));
      } else if (dll != nullptr) {
        // Here names and entries walk the same array, which ends at a null entry. The entry
        // compared is therefore never null and cannot match a function this DLL lacks, for which
        // GetProcAddress gives null.
        for (const Row& candidate : Rows())
          if (reinterpret_cast<void*>(GetProcAddress(dll, candidate.function)) == *entry) row = &candidate;
      }
      if (row == nullptr) continue;
      void* original = *entry;
      if (!WriteEntry(entry, row->forwarder)) continue;
      *row->original = original;
      // Only entries really changed are listed, so the destructor restores just those.
      m_patches.push_back({entry, original});
      if (std::strcmp(row->function, "CreateFileW") == 0) createFile = true;
      if (std::strcmp(row->function, "GetFileAttributesW") == 0) attributes = true;
    }
  }
  // Both must have been replaced for the trace to count as working; otherwise a zero count might
  // only mean that nothing was hooked.
  m_ok = createFile && attributes;
}

// Entries go back first, so new calls bypass the forwarders before the lists are emptied. The
// forwarders' saved originals stay set, so a call already inside one can still finish.
ImportTrace::~ImportTrace() {
  for (const Patch& patch : m_patches) WriteEntry(patch.entry, patch.original);
  g_keepFileCalls = false;
  std::lock_guard<std::mutex> lock(g_listLock);
  g_fileCalls.clear();
  g_notified.clear();
}

void ImportTrace::Clear() {
  for (std::atomic<long>& count : g_counts) count = 0;
  std::lock_guard<std::mutex> lock(g_listLock);
  g_fileCalls.clear();
  g_notified.clear();
}

long ImportTrace::Count(CallKind kind) const { return g_counts[static_cast<int>(kind)].load(); }

// Returns a copy made under the lock, so the caller can walk it while other threads go on
// recording.
std::vector<TracedCall> ImportTrace::FileCalls() const {
  std::lock_guard<std::mutex> lock(g_listLock);
  return g_fileCalls;
}

// The swap leaves the shared list empty, so a later call returns only notifications that came
// after this one.
std::vector<std::wstring> ImportTrace::TakeNotifiedPaths() {
  std::lock_guard<std::mutex> lock(g_listLock);
  std::vector<std::wstring> paths;
  paths.swap(g_notified);
  return paths;
}

}  // namespace ssio::test
