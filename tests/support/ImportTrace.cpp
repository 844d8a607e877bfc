#include "support/ImportTrace.h"

#include <shlobj.h>
#include <shlwapi.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <type_traits>

#include "win/LastErrorKeeper.h"

namespace ssio::test {
namespace {

constexpr int kKinds = 10;
std::atomic<long> g_counts[kKinds];
// Allocations still to pass and then to fail on the thread that asked for
// it, and how many were failed.
thread_local long t_allocationsToPass = 0;
thread_local long t_allocationsToFail = 0;
std::atomic<long> g_failedAllocations{0};
// RegSetValueExW calls still to pass, and the error of those after them
// (ERROR_SUCCESS: none fail).
std::atomic<long> g_valueWritesToPass{0};
std::atomic<LONG> g_valueWriteError{ERROR_SUCCESS};

// The error this value write answers, or ERROR_SUCCESS to make it.
LONG FailThisValueWrite(const char* function) {
  if (g_valueWriteError.load() == ERROR_SUCCESS || std::strcmp(function, "RegSetValueExW") != 0) return ERROR_SUCCESS;
  if (g_valueWritesToPass.fetch_sub(1) > 0) return ERROR_SUCCESS;
  return g_valueWriteError.load();
}

// True when this allocation is one to fail.
bool FailThisAllocation() {
  if (t_allocationsToFail <= 0) return false;
  if (t_allocationsToPass > 0) {
    --t_allocationsToPass;
    return false;
  }
  --t_allocationsToFail;
  g_failedAllocations.fetch_add(1, std::memory_order_relaxed);
  return true;
}
std::mutex g_listLock;
std::vector<TracedCall> g_fileCalls;
std::vector<std::wstring> g_notified;
std::condition_variable g_noticeCame;
std::atomic<bool> g_keepFileCalls{false};

// How a traced function counts beyond its kind.
enum Extra : unsigned { kNoExtra = 0, kCreates = 1, kNativeCall = 2 };

void Count(CallKind kind) { g_counts[static_cast<int>(kind)].fetch_add(1, std::memory_order_relaxed); }

void Note(CallKind kind, const char* function, const wchar_t* path, unsigned extra = kNoExtra) {
  Count(kind);
  if (extra & kCreates) Count(CallKind::kCreate);
  if (extra & kNativeCall) Count(CallKind::kNative);
  if (kind != CallKind::kFile || !g_keepFileCalls.load(std::memory_order_relaxed)) return;
  // Recording allocates in this program, not in the traced module, so it
  // is not counted; the error the caller will read is the original's.
  LastErrorKeeper keepError;
  std::lock_guard<std::mutex> lock(g_listLock);
  g_fileCalls.push_back({function, path != nullptr ? path : L"", GetCurrentThreadId()});
}

// SHChangeNotify names its item in the third argument, as a path only
// with SHCNF_PATHW.
void* g_notifyOriginal = nullptr;
void WINAPI NotifyForwarder(LONG event, UINT flags, LPCVOID item1, LPCVOID item2) {
  g_counts[static_cast<int>(CallKind::kNotify)].fetch_add(1, std::memory_order_relaxed);
  {
    LastErrorKeeper keepError;
    std::lock_guard<std::mutex> lock(g_listLock);
    g_notified.push_back((flags & SHCNF_TYPE) == SHCNF_PATHW && item1 != nullptr
                             ? std::wstring(static_cast<const wchar_t*>(item1))
                             : std::wstring());
  }
  g_noticeCame.notify_all();
  reinterpret_cast<decltype(&SHChangeNotify)>(g_notifyOriginal)(event, flags, item1, item2);
}

// The path of the calls whose first argument is one.
template <class... A>
const wchar_t* PathOf(A...) {
  return nullptr;
}
template <class... A>
const wchar_t* PathOf(const wchar_t* path, A...) {
  return path;
}

// One forwarder per traced function: counts, then calls what the import
// table held, or fails an allocation as the C runtime and the heap do when
// memory runs out (null, the block passed in untouched). Id keeps two
// functions of the same type apart: each row takes a fresh one from
// __COUNTER__.
template <int Id, class Fn>
struct Forwarder;

template <int Id, class R, class... A>
struct Forwarder<Id, R(WINAPI*)(A...)> {
  static inline void* original = nullptr;
  static inline const char* function = nullptr;
  static inline CallKind kind = CallKind::kFile;
  static inline unsigned extra = kNoExtra;
  static inline std::atomic<long> calls{0};
  static R WINAPI Call(A... args) {
    calls.fetch_add(1, std::memory_order_relaxed);
    Note(kind, function, PathOf(args...), extra);
    if constexpr (std::is_pointer_v<R>) {
      if (kind == CallKind::kHeap && FailThisAllocation()) {
        errno = ENOMEM;
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
      }
    }
    if constexpr (std::is_same_v<R, LONG>) {
      if (kind == CallKind::kRegistry) {
        if (LONG error = FailThisValueWrite(function); error != ERROR_SUCCESS) return error;
      }
    }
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
  static inline unsigned extra = kNoExtra;
  static inline std::atomic<long> calls{0};
  static R Call(A... args) {
    calls.fetch_add(1, std::memory_order_relaxed);
    Note(kind, function, PathOf(args...), extra);
    if constexpr (std::is_pointer_v<R>) {
      if (kind == CallKind::kHeap && FailThisAllocation()) {
        errno = ENOMEM;
        return nullptr;
      }
    }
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

// The C runtime's memory and string helpers.
using MemcpyFn = void* (*)(void*, const void*, size_t);
using MemsetFn = void* (*)(void*, int, size_t);
using MemcmpFn = int (*)(const void*, const void*, size_t);
using WcslenFn = size_t (*)(const wchar_t*);
using StrlenFn = size_t (*)(const char*);
using WcscmpFn = int (*)(const wchar_t*, const wchar_t*);
using WcsncmpFn = int (*)(const wchar_t*, const wchar_t*, size_t);

// The native calls, as ntdll exports them; the structures they take are
// opaque here but for the object name.
struct TracedCountedText {
  USHORT Length;
  USHORT MaximumLength;
  const wchar_t* Buffer;
};
struct TracedObjectAttributes {
  ULONG Length;
  HANDLE RootDirectory;
  const TracedCountedText* ObjectName;
};
using NtCreateFileFn = LONG(WINAPI*)(HANDLE*, ACCESS_MASK, const TracedObjectAttributes*, void*, void*, ULONG, ULONG,
                                     ULONG, ULONG, void*, ULONG);
using NtOpenFileFn = LONG(WINAPI*)(HANDLE*, ACCESS_MASK, const TracedObjectAttributes*, void*, ULONG, ULONG);
using NtFileInformationFn = LONG(WINAPI*)(HANDLE, void*, void*, ULONG, ULONG);
using NtQueryDirectoryFileFn = LONG(WINAPI*)(HANDLE, HANDLE, void*, void*, void*, void*, ULONG, ULONG, BOOLEAN, void*,
                                             BOOLEAN);
using NtQueryAttributesFileFn = LONG(WINAPI*)(const TracedObjectAttributes*, void*);

// The name an object-attributes block opens: relative to its root folder
// when it has one.
std::wstring ObjectNameOf(const TracedObjectAttributes* attributes) {
  if (attributes == nullptr || attributes->ObjectName == nullptr || attributes->ObjectName->Buffer == nullptr)
    return std::wstring();
  return std::wstring(attributes->ObjectName->Buffer, attributes->ObjectName->Length / sizeof(wchar_t));
}

// The native forwarders that name what they open.
template <class Fn>
struct NamedNative;

template <class R, class... A>
struct NamedNative<R(WINAPI*)(A...)> {
  static inline void* original = nullptr;
  static inline const char* function = nullptr;
  static inline unsigned extra = kNativeCall;
  static inline int nameArgument = 0;  // which argument is the object attributes
  static inline std::atomic<long> calls{0};
  static R WINAPI Call(A... args) {
    calls.fetch_add(1, std::memory_order_relaxed);
    std::wstring name;
    if (g_keepFileCalls.load(std::memory_order_relaxed)) {
      LastErrorKeeper keepError;
      int i = 0;
      ((i++ == nameArgument ? (void)(name = ObjectNameOf(AsAttributes(args))) : (void)0), ...);
    }
    Note(CallKind::kFile, function, name.empty() ? nullptr : name.c_str(), extra);
    return reinterpret_cast<R(WINAPI*)(A...)>(original)(args...);
  }
  template <class T>
  static const TracedObjectAttributes* AsAttributes(T value) {
    if constexpr (std::is_same_v<T, const TracedObjectAttributes*>) return value;
    else return nullptr;
  }
};

struct Row {
  const char* function;
  void* forwarder;
  void** original;
  bool native = false;  // reached through GetProcAddress, not imported
  std::atomic<long>* calls = nullptr;
  CallKind kind = CallKind::kFile;
};

template <int Id, class Fn>
Row MakeRow(const char* function, CallKind kind, unsigned extra = kNoExtra) {
  using F = Forwarder<Id, Fn>;
  F::function = function;
  F::kind = kind;
  F::extra = extra;
  return {function, reinterpret_cast<void*>(&F::Call), &F::original, false, &F::calls, kind};
}

template <int Id, class Fn>
Row NativeRow(const char* function, unsigned extra = kNativeCall) {
  using F = Forwarder<Id, Fn>;
  F::function = function;
  F::kind = CallKind::kFile;
  F::extra = extra | kNativeCall;
  return {function, reinterpret_cast<void*>(&F::Call), &F::original, true, &F::calls};
}

template <class Fn>
Row NamedNativeRow(const char* function, int nameArgument, unsigned extra) {
  using F = NamedNative<Fn>;
  F::function = function;
  F::extra = extra | kNativeCall;
  F::nameArgument = nameArgument;
  return {function, reinterpret_cast<void*>(&F::Call), &F::original, true, &F::calls};
}

#define SSIO_TRACE_ROW(type, function, ...) MakeRow<__COUNTER__, type>(function, __VA_ARGS__)
#define SSIO_NATIVE_ROW(type, function) NativeRow<__COUNTER__, type>(function)

// GetProcAddress, redirected so that a native function resolved while a
// trace lives is its forwarder.
void* g_getProcOriginal = nullptr;
FARPROC WINAPI GetProcForwarder(HMODULE module, LPCSTR name);

const std::vector<Row>& Rows() {
  using K = CallKind;
  static const std::vector<Row> rows = {
      SSIO_TRACE_ROW(decltype(&CreateFileW), "CreateFileW", K::kFile, kCreates),
      SSIO_TRACE_ROW(decltype(&CreateFileA), "CreateFileA", K::kFile, kCreates),
      SSIO_TRACE_ROW(decltype(&GetFileAttributesW), "GetFileAttributesW", K::kFile),
      SSIO_TRACE_ROW(decltype(&GetFileAttributesA), "GetFileAttributesA", K::kFile),
      SSIO_TRACE_ROW(decltype(&GetFileAttributesExW), "GetFileAttributesExW", K::kFile),
      SSIO_TRACE_ROW(decltype(&FindFirstFileW), "FindFirstFileW", K::kFile),
      SSIO_TRACE_ROW(decltype(&FindFirstFileExW), "FindFirstFileExW", K::kFile),
      SSIO_TRACE_ROW(decltype(&FindNextFileW), "FindNextFileW", K::kFile),
      SSIO_TRACE_ROW(decltype(&FindClose), "FindClose", K::kFile),
      SSIO_TRACE_ROW(decltype(&GetFileSizeEx), "GetFileSizeEx", K::kFile),
      SSIO_TRACE_ROW(decltype(&GetFileSize), "GetFileSize", K::kFile),
      SSIO_TRACE_ROW(decltype(&GetFileInformationByHandle), "GetFileInformationByHandle", K::kFile),
      SSIO_TRACE_ROW(decltype(&GetFileInformationByHandleEx), "GetFileInformationByHandleEx", K::kFile),
      SSIO_TRACE_ROW(decltype(&ReadFile), "ReadFile", K::kFile),
      SSIO_TRACE_ROW(decltype(&WriteFile), "WriteFile", K::kFile),
      SSIO_TRACE_ROW(decltype(&SetFilePointer), "SetFilePointer", K::kFile),
      SSIO_TRACE_ROW(decltype(&SetFilePointerEx), "SetFilePointerEx", K::kFile),
      SSIO_TRACE_ROW(decltype(&GetFinalPathNameByHandleW), "GetFinalPathNameByHandleW", K::kFile),
      SSIO_TRACE_ROW(decltype(&CopyFileW), "CopyFileW", K::kFile),
      SSIO_TRACE_ROW(decltype(&DeleteFileW), "DeleteFileW", K::kFile),
      SSIO_TRACE_ROW(decltype(&MoveFileExW), "MoveFileExW", K::kFile),
      SSIO_TRACE_ROW(decltype(&CreateDirectoryW), "CreateDirectoryW", K::kFile),
      SSIO_TRACE_ROW(decltype(&RemoveDirectoryW), "RemoveDirectoryW", K::kFile),
      SSIO_TRACE_ROW(decltype(&SetFileAttributesW), "SetFileAttributesW", K::kFile),
      SSIO_TRACE_ROW(decltype(&SetFileInformationByHandle), "SetFileInformationByHandle", K::kFile),
      SSIO_TRACE_ROW(decltype(&FlushFileBuffers), "FlushFileBuffers", K::kFile),
      SSIO_TRACE_ROW(decltype(&CloseHandle), "CloseHandle", K::kFile),
      SSIO_TRACE_ROW(decltype(&PathFileExistsW), "PathFileExistsW", K::kFile),
      SSIO_TRACE_ROW(decltype(&RegOpenKeyExW), "RegOpenKeyExW", K::kRegistry),
      SSIO_TRACE_ROW(decltype(&RegQueryValueExW), "RegQueryValueExW", K::kRegistry),
      SSIO_TRACE_ROW(decltype(&RegCloseKey), "RegCloseKey", K::kRegistry),
      SSIO_TRACE_ROW(decltype(&RegCreateKeyExW), "RegCreateKeyExW", K::kRegistry),
      SSIO_TRACE_ROW(decltype(&RegSetValueExW), "RegSetValueExW", K::kRegistry),
      SSIO_TRACE_ROW(decltype(&RegDeleteKeyW), "RegDeleteKeyW", K::kRegistry),
      SSIO_TRACE_ROW(decltype(&RegDeleteValueW), "RegDeleteValueW", K::kRegistry),
      SSIO_TRACE_ROW(decltype(&RegGetValueW), "RegGetValueW", K::kRegistry),
      SSIO_TRACE_ROW(decltype(&RegEnumKeyExW), "RegEnumKeyExW", K::kRegistry),
      SSIO_TRACE_ROW(MallocFn, "malloc", K::kHeap),
      SSIO_TRACE_ROW(CallocFn, "calloc", K::kHeap),
      SSIO_TRACE_ROW(ReallocFn, "realloc", K::kHeap),
      SSIO_TRACE_ROW(StrdupFn, "_strdup", K::kHeap),
      SSIO_TRACE_ROW(WcsdupFn, "_wcsdup", K::kHeap),
      SSIO_TRACE_ROW(decltype(&HeapAlloc), "HeapAlloc", K::kHeap),
      SSIO_TRACE_ROW(decltype(&HeapReAlloc), "HeapReAlloc", K::kHeap),
      SSIO_TRACE_ROW(decltype(&LocalAlloc), "LocalAlloc", K::kHeap),
      SSIO_TRACE_ROW(decltype(&GlobalAlloc), "GlobalAlloc", K::kHeap),
      SSIO_TRACE_ROW(decltype(&InitializeCriticalSection), "InitializeCriticalSection", K::kLock),
      SSIO_TRACE_ROW(decltype(&InitializeCriticalSectionAndSpinCount), "InitializeCriticalSectionAndSpinCount",
                     K::kLock),
      SSIO_TRACE_ROW(decltype(&InitializeCriticalSectionEx), "InitializeCriticalSectionEx", K::kLock),
      SSIO_TRACE_ROW(decltype(&CreateMutexW), "CreateMutexW", K::kLock),
      SSIO_TRACE_ROW(decltype(&CreateMutexA), "CreateMutexA", K::kLock),
      SSIO_TRACE_ROW(decltype(&CreateEventW), "CreateEventW", K::kLock),
      SSIO_TRACE_ROW(decltype(&CreateEventA), "CreateEventA", K::kLock),
      SSIO_TRACE_ROW(decltype(&CreateSemaphoreW), "CreateSemaphoreW", K::kLock),
      SSIO_TRACE_ROW(decltype(&CreateSemaphoreA), "CreateSemaphoreA", K::kLock),
      SSIO_TRACE_ROW(decltype(&CreateSemaphoreExW), "CreateSemaphoreExW", K::kLock),
      SSIO_TRACE_ROW(decltype(&TlsAlloc), "TlsAlloc", K::kThreadSlot),
      SSIO_TRACE_ROW(decltype(&TlsFree), "TlsFree", K::kThreadSlot),
      SSIO_TRACE_ROW(decltype(&GetUserNameW), "GetUserNameW", K::kUser),
      Row{"SHChangeNotify", reinterpret_cast<void*>(&NotifyForwarder), &g_notifyOriginal},
      SSIO_TRACE_ROW(decltype(&EnterCriticalSection), "EnterCriticalSection", K::kLocal),
      SSIO_TRACE_ROW(decltype(&LeaveCriticalSection), "LeaveCriticalSection", K::kLocal),
      SSIO_TRACE_ROW(decltype(&TryEnterCriticalSection), "TryEnterCriticalSection", K::kLocal),
      SSIO_TRACE_ROW(decltype(&AcquireSRWLockExclusive), "AcquireSRWLockExclusive", K::kLocal),
      SSIO_TRACE_ROW(decltype(&ReleaseSRWLockExclusive), "ReleaseSRWLockExclusive", K::kLocal),
      SSIO_TRACE_ROW(decltype(&AcquireSRWLockShared), "AcquireSRWLockShared", K::kLocal),
      SSIO_TRACE_ROW(decltype(&ReleaseSRWLockShared), "ReleaseSRWLockShared", K::kLocal),
      SSIO_TRACE_ROW(decltype(&GetLastError), "GetLastError", K::kLocal),
      SSIO_TRACE_ROW(decltype(&SetLastError), "SetLastError", K::kLocal),
      SSIO_TRACE_ROW(decltype(&GetTickCount64), "GetTickCount64", K::kLocal),
      SSIO_TRACE_ROW(decltype(&QueryPerformanceCounter), "QueryPerformanceCounter", K::kLocal),
      SSIO_TRACE_ROW(decltype(&lstrlenW), "lstrlenW", K::kLocal),
      SSIO_TRACE_ROW(MemcpyFn, "memcpy", K::kLocal),
      SSIO_TRACE_ROW(MemcpyFn, "memmove", K::kLocal),
      SSIO_TRACE_ROW(MemsetFn, "memset", K::kLocal),
      SSIO_TRACE_ROW(MemcmpFn, "memcmp", K::kLocal),
      SSIO_TRACE_ROW(WcslenFn, "wcslen", K::kLocal),
      SSIO_TRACE_ROW(StrlenFn, "strlen", K::kLocal),
      SSIO_TRACE_ROW(WcscmpFn, "wcscmp", K::kLocal),
      SSIO_TRACE_ROW(WcsncmpFn, "wcsncmp", K::kLocal),
      Row{"GetProcAddress", reinterpret_cast<void*>(&GetProcForwarder), &g_getProcOriginal},
      NamedNativeRow<NtCreateFileFn>("NtCreateFile", 2, kCreates),
      NamedNativeRow<NtOpenFileFn>("NtOpenFile", 2, kCreates),
      NamedNativeRow<NtQueryAttributesFileFn>("NtQueryAttributesFile", 0, kNoExtra),
      NamedNativeRow<NtQueryAttributesFileFn>("NtQueryFullAttributesFile", 0, kNoExtra),
      SSIO_NATIVE_ROW(NtFileInformationFn, "NtQueryInformationFile"),
      SSIO_NATIVE_ROW(NtFileInformationFn, "NtSetInformationFile"),
      SSIO_NATIVE_ROW(NtQueryDirectoryFileFn, "NtQueryDirectoryFile"),
  };
  return rows;
}
#undef SSIO_TRACE_ROW
#undef SSIO_NATIVE_ROW

HMODULE Ntdll() { return GetModuleHandleW(L"ntdll.dll"); }

FARPROC WINAPI GetProcForwarder(HMODULE module, LPCSTR name) {
  FARPROC found = reinterpret_cast<decltype(&GetProcAddress)>(g_getProcOriginal)(module, name);
  if (found == nullptr || module != Ntdll()) return found;
  for (const Row& row : Rows())
    if (row.native && *row.original == reinterpret_cast<void*>(found)) return reinterpret_cast<FARPROC>(row.forwarder);
  return found;
}

// The pointer-sized slots of the module's writable sections, the import
// table left out: where it keeps what it resolved at run time.
template <class Visit>
void ForEachDataSlot(HMODULE module, Visit&& visit) {
  auto* base = reinterpret_cast<BYTE*>(module);
  auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
  auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& iat = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IAT];
  BYTE* iatBegin = base + iat.VirtualAddress;
  BYTE* iatEnd = iatBegin + iat.Size;
  IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(nt);
  for (WORD i = 0; i < nt->FileHeader.NumberOfSections; ++i, ++section) {
    if (!(section->Characteristics & IMAGE_SCN_MEM_WRITE)) continue;
    BYTE* begin = base + section->VirtualAddress;
    BYTE* end = begin + (section->Misc.VirtualSize / sizeof(void*)) * sizeof(void*);
    for (BYTE* at = begin; at < end; at += sizeof(void*)) {
      if (iat.Size != 0 && at >= iatBegin && at < iatEnd) continue;
      visit(reinterpret_cast<void**>(at));
    }
  }
}

const Row* FindRow(const char* function) {
  for (const Row& row : Rows())
    if (std::strcmp(row.function, function) == 0) return &row;
  return nullptr;
}

bool WriteEntry(void** entry, void* value) {
  DWORD old = 0;
  if (!VirtualProtect(entry, sizeof *entry, PAGE_READWRITE, &old)) return false;
  *entry = value;
  VirtualProtect(entry, sizeof *entry, old, &old);
  return true;
}

}  // namespace

ImportTrace::ImportTrace(HMODULE module, bool keepFileCalls) {
  Clear();
  g_keepFileCalls = keepFileCalls;
  if (module == nullptr) return;
  auto* base = reinterpret_cast<BYTE*>(module);
  auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
  auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (imports.VirtualAddress == 0) return;
  bool createFile = false, attributes = false;
  auto* descriptor = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
  for (; descriptor->Name != 0; ++descriptor) {
    // Without the lookup table the names are gone once bound; the entries
    // are then matched by the address the function has in its DLL.
    HMODULE dll = GetModuleHandleA(reinterpret_cast<const char*>(base + descriptor->Name));
    auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(
        base + (descriptor->OriginalFirstThunk != 0 ? descriptor->OriginalFirstThunk : descriptor->FirstThunk));
    auto* entries = reinterpret_cast<IMAGE_THUNK_DATA*>(base + descriptor->FirstThunk);
    for (; names->u1.AddressOfData != 0; ++names, ++entries) {
      void** entry = reinterpret_cast<void**>(&entries->u1.Function);
      const Row* row = nullptr;
      if (descriptor->OriginalFirstThunk != 0) {
        if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
        auto* byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
        row = FindRow(reinterpret_cast<const char*>(byName->Name));
      } else if (dll != nullptr) {
        for (const Row& candidate : Rows())
          if (reinterpret_cast<void*>(GetProcAddress(dll, candidate.function)) == *entry) row = &candidate;
      }
      if (row == nullptr) continue;
      void* original = *entry;
      if (!WriteEntry(entry, row->forwarder)) continue;
      *row->original = original;
      m_patches.push_back({entry, original});
      m_redirected.push_back(row->function);
      if (std::strcmp(row->function, "CreateFileW") == 0) createFile = true;
      if (std::strcmp(row->function, "GetFileAttributesW") == 0) attributes = true;
    }
  }
  m_ok = createFile && attributes;
  m_module = module;
  TraceNatives();
}

void ImportTrace::TraceNatives() {
  HMODULE ntdll = Ntdll();
  if (ntdll == nullptr) return;
  const bool handsOut = Redirected("GetProcAddress");
  for (const Row& row : Rows()) {
    if (!row.native) continue;
    *row.original = reinterpret_cast<void*>(GetProcAddress(ntdll, row.function));
    if (*row.original == nullptr) continue;
    bool held = false;
    ForEachDataSlot(m_module, [&](void** slot) {
      if (*slot != *row.original || !WriteEntry(slot, row.forwarder)) return;
      m_patches.push_back({slot, *row.original});
      held = true;
    });
    if (held || handsOut) m_redirected.push_back(row.function);
  }
}

ImportTrace::~ImportTrace() {
  t_allocationsToPass = 0;
  t_allocationsToFail = 0;
  g_valueWriteError = ERROR_SUCCESS;
  for (const Patch& patch : m_patches) WriteEntry(patch.entry, patch.original);
  // What GetProcAddress handed out meanwhile and the module kept.
  if (m_module != nullptr) {
    ForEachDataSlot(m_module, [](void** slot) {
      for (const Row& row : Rows())
        if (row.native && *slot == row.forwarder && *row.original != nullptr) WriteEntry(slot, *row.original);
    });
  }
  g_keepFileCalls = false;
  std::lock_guard<std::mutex> lock(g_listLock);
  g_fileCalls.clear();
  g_notified.clear();
}

bool ImportTrace::Redirected(const char* function) const {
  for (const char* name : m_redirected)
    if (std::strcmp(name, function) == 0) return true;
  return false;
}

void ImportTrace::Clear() {
  for (std::atomic<long>& count : g_counts) count = 0;
  for (const Row& row : Rows())
    if (row.calls != nullptr) *row.calls = 0;
  std::lock_guard<std::mutex> lock(g_listLock);
  g_fileCalls.clear();
  g_notified.clear();
}

long ImportTrace::Count(CallKind kind) const { return g_counts[static_cast<int>(kind)].load(); }

long ImportTrace::CountOf(const char* function) const {
  const Row* row = FindRow(function);
  return row != nullptr && row->calls != nullptr ? row->calls->load() : 0;
}

std::vector<std::pair<const char*, long>> ImportTrace::CountsOf(CallKind kind) const {
  std::vector<std::pair<const char*, long>> counts;
  for (const Row& row : Rows())
    if (row.calls != nullptr && *row.calls != 0 && row.kind == kind) counts.push_back({row.function, row.calls->load()});
  return counts;
}

void ImportTrace::FailAllocations(long count, long skip) {
  t_allocationsToPass = skip;
  t_allocationsToFail = count;
  g_failedAllocations = 0;
}

long ImportTrace::FailedAllocations() const { return g_failedAllocations.load(); }

void ImportTrace::FailValueWrites(LONG error, long skip) {
  g_valueWritesToPass = skip;
  g_valueWriteError = error;
}

std::vector<TracedCall> ImportTrace::FileCalls() const {
  std::lock_guard<std::mutex> lock(g_listLock);
  return g_fileCalls;
}

bool ImportTrace::WaitForNotice(DWORD ms) const {
  std::unique_lock<std::mutex> lock(g_listLock);
  return g_noticeCame.wait_for(lock, std::chrono::milliseconds(ms), [] { return !g_notified.empty(); });
}

std::vector<std::wstring> ImportTrace::TakeNotifiedPaths() {
  std::lock_guard<std::mutex> lock(g_listLock);
  std::vector<std::wstring> paths;
  paths.swap(g_notified);
  return paths;
}

}  // namespace ssio::test
