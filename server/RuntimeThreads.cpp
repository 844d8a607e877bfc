// The thread primitives of the static GCC runtime (libgcc's gthr-win32
// layer, which libstdc++ and libgcc call for once-only initialisation,
// function-local statics, the exception pool and thread keys), written on
// Win32 objects that need no kernel handle.
//
// GCC 12's own versions give every mutex a semaphore when it is
// initialised; the runtime's mutexes live in static storage and are never
// destroyed, so each load of the module left a semaphore behind after
// FreeLibrary. An SRW lock is a pointer-sized word with nothing to free.
// The module links these in place of libgcc's gthr-win32.o (the linker
// takes an archive member only for symbols still undefined, and this file
// defines all of that member's symbols).
//
// The layouts are those of the win32 thread model's bits/gthr-default.h in
// GCC 12; CMake adds this file only where the module is linked with that
// runtime.
#include <windows.h>

#include <cerrno>

namespace {

struct GthrOnce {
  int done;
  long started;  // -1 until a caller claims the initialisation
};

struct GthrMutex {
  long counter;  // kept at -1: only the layout is shared with GCC's version
  void* lock;    // an SRW lock; zero (the static initialiser) is unlocked
};

struct GthrRecursiveMutex {
  long counter;
  long depth;
  unsigned long owner;  // thread id of the holder, 0 when free
  void* lock;
};

static_assert(sizeof(SRWLOCK) == sizeof(void*), "an SRW lock fills the runtime's handle slot");

PSRWLOCK AsSrwLock(void** slot) { return reinterpret_cast<PSRWLOCK>(slot); }

}  // namespace

extern "C" {

// The mingw CRT runs a key's destructor for each thread as it ends.
int __mingwthr_key_dtor(unsigned long key, void (*dtor)(void*));
int __mingwthr_remove_key_dtor(unsigned long key);

int __gthr_win32_once(GthrOnce* once, void (*func)(void)) {
  if (once == nullptr || func == nullptr) return EINVAL;
  if (__atomic_load_n(&once->done, __ATOMIC_ACQUIRE)) return 0;
  if (InterlockedIncrement(&once->started) == 0) {
    func();
    __atomic_store_n(&once->done, 1, __ATOMIC_RELEASE);
    return 0;
  }
  // Another thread runs the initialisation, which is short (the runtime
  // makes its static mutexes here): yield until it is done.
  while (!__atomic_load_n(&once->done, __ATOMIC_ACQUIRE)) SwitchToThread();
  return 0;
}

int __gthr_win32_key_create(unsigned long* key, void (*dtor)(void*)) {
  DWORD index = TlsAlloc();
  if (index == TLS_OUT_OF_INDEXES) return static_cast<int>(GetLastError());
  *key = index;
  return dtor ? __mingwthr_key_dtor(index, dtor) : 0;
}

int __gthr_win32_key_delete(unsigned long key) {
  __mingwthr_remove_key_dtor(key);
  return TlsFree(key) ? 0 : static_cast<int>(GetLastError());
}

void* __gthr_win32_getspecific(unsigned long key) {
  // Called on the exception path, which must not change the caller's error.
  DWORD error = GetLastError();
  void* value = TlsGetValue(key);
  SetLastError(error);
  return value;
}

int __gthr_win32_setspecific(unsigned long key, const void* value) {
  return TlsSetValue(key, const_cast<void*>(value)) ? 0 : static_cast<int>(GetLastError());
}

void __gthr_win32_mutex_init_function(GthrMutex* mutex) {
  mutex->counter = -1;
  mutex->lock = nullptr;
}

void __gthr_win32_mutex_destroy(GthrMutex*) {}

int __gthr_win32_mutex_lock(GthrMutex* mutex) {
  AcquireSRWLockExclusive(AsSrwLock(&mutex->lock));
  return 0;
}

int __gthr_win32_mutex_trylock(GthrMutex* mutex) {
  return TryAcquireSRWLockExclusive(AsSrwLock(&mutex->lock)) ? 0 : 1;
}

int __gthr_win32_mutex_unlock(GthrMutex* mutex) {
  ReleaseSRWLockExclusive(AsSrwLock(&mutex->lock));
  return 0;
}

void __gthr_win32_recursive_mutex_init_function(GthrRecursiveMutex* mutex) {
  mutex->counter = -1;
  mutex->depth = 0;
  mutex->owner = 0;
  mutex->lock = nullptr;
}

int __gthr_win32_recursive_mutex_destroy(GthrRecursiveMutex*) { return 0; }

// The owner is written only by the thread that holds the lock, so a thread
// finds its own id there only while it is the holder.
int __gthr_win32_recursive_mutex_lock(GthrRecursiveMutex* mutex) {
  unsigned long self = GetCurrentThreadId();
  if (__atomic_load_n(&mutex->owner, __ATOMIC_RELAXED) != self) {
    AcquireSRWLockExclusive(AsSrwLock(&mutex->lock));
    __atomic_store_n(&mutex->owner, self, __ATOMIC_RELAXED);
  }
  ++mutex->depth;
  return 0;
}

int __gthr_win32_recursive_mutex_trylock(GthrRecursiveMutex* mutex) {
  unsigned long self = GetCurrentThreadId();
  if (__atomic_load_n(&mutex->owner, __ATOMIC_RELAXED) != self) {
    if (!TryAcquireSRWLockExclusive(AsSrwLock(&mutex->lock))) return 1;
    __atomic_store_n(&mutex->owner, self, __ATOMIC_RELAXED);
  }
  ++mutex->depth;
  return 0;
}

int __gthr_win32_recursive_mutex_unlock(GthrRecursiveMutex* mutex) {
  if (--mutex->depth == 0) {
    __atomic_store_n(&mutex->owner, 0ul, __ATOMIC_RELAXED);
    ReleaseSRWLockExclusive(AsSrwLock(&mutex->lock));
  }
  return 0;
}

}  // extern "C"
