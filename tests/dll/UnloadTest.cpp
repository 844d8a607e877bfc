// A program that opens many file dialogs loads and unloads the module many
// times: nothing of it may outlive FreeLibrary. Each cycle loads the built
// module, has the main thread and threads that live on across cycles (as
// Explorer's do) make every handler and ask it about a sync folder root, a
// file inside it and an ordinary file, with the log on, and unloads it once
// DllCanUnloadNow says so. Handles are counted by asking the system about
// every handle value, heap bytes with HeapWalk, both after a warm-up.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "dll/ProcessCounters.h"
#include "win/UniqueHandle.h"
#include "support/ImportTrace.h"
#include "support/ModuleUnderTest.h"
#include "support/RedirectedHive.h"
#include "support/ScratchDir.h"
#include "support/SyncTree.h"
#include "support/TestShare.h"

namespace ssio::test {
namespace {

constexpr int kWarmUpCycles = 20;
constexpr int kCycles = 1000;
constexpr size_t kWorkers = 2;
// What may stay behind: nothing of the module, and no more than 1 KB per
// 100 cycles of heap for whatever the system itself keeps.
constexpr int64_t kHeapBudgetPer100Cycles = 1024;

const wchar_t kUserShellFolders[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";

std::wstring KeptRuntimeModulePath() { return ProgramFolder() + L"\\SyncShellIconOverlayKeptRuntime.dll"; }
// The module's own runtime, with nothing of it recorded or given back.
std::wstring NoRuntimeReleaseModulePath() { return ProgramFolder() + L"\\SyncShellIconOverlayNoRuntimeRelease.dll"; }

struct Query {
  const GUID* clsid;
  std::wstring path;
  HRESULT expected;
};

// A sync folder root of the read-write type with a file in it, an ordinary
// file, the overlays switched on and the log in a folder of the test's own.
class UnloadScene {
 public:
  UnloadScene() : m_currentUser(HKEY_CURRENT_USER) {
    m_root = m_scratch / L"root";
    const std::wstring& root = m_root;
    std::wstring appData = m_scratch / L"appdata";
    m_logPath = appData + L"\\Veltaro Sync\\ShellExtIO.log";
    m_ok = m_currentUser.Ok() && SetDword(m_currentUser.Scratch(), L"Software\\Veltaro\\Sync", L"EnableOverlay", 1) &&
           SetString(m_currentUser.Scratch(), kUserShellFolders, L"AppData", appData) &&
           MakeDirs(appData + L"\\Veltaro Sync") && MakeSyncRoot(root, Record(2, 1, UserNameUtf8())) &&
           MakeFile(root + L"\\sub\\file.txt") && MakeFile(m_scratch / L"plain.txt");
    m_queries = {
        {&kRWClsid, root, S_OK},
        {&kRWClsid, root + L"\\sub\\file.txt", S_FALSE},
        {&kROClsid, root, S_FALSE},
        {&kDoneClsid, root + L"\\sub\\file.txt", S_OK},
        {&kDoneClsid, m_scratch / L"plain.txt", S_FALSE},
    };
  }

  bool Ok() const { return m_ok; }
  const std::wstring& LogPath() const { return m_logPath; }
  const std::wstring& SyncRoot() const { return m_root; }
  // The same root with a doubled backslash before its name: the module
  // reads its record through the handle factory, whose allocations throw.
  std::wstring SyncRootUnclean() const { return m_root.substr(0, m_root.rfind(L'\\')) + L"\\" + m_root.substr(m_root.rfind(L'\\')); }

  size_t QueryCount() const { return m_queries.size(); }

  // What Explorer does with a loaded module on one thread: a handler made,
  // asked for its icon and priority and about an item, released; for the
  // queries [first, first + count). Every item asked writes two log lines.
  bool UseOnThisThread(const ModuleUnderTest& module, size_t first = 0, size_t count = SIZE_MAX) const {
    bool right = true;
    for (size_t i = first; i < m_queries.size() && i - first < count; ++i) {
      const Query& query = m_queries[i];
      ComRef<IShellIconOverlayIdentifier> handler = module.Handler(*query.clsid);
      if (!handler) return false;
      wchar_t iconFile[MAX_PATH];
      int index = 0;
      DWORD flags = 0;
      int priority = -1;
      right = handler->GetOverlayInfo(iconFile, MAX_PATH, &index, &flags) == S_OK && right;
      right = handler->GetPriority(&priority) == S_OK && right;
      right = handler->IsMemberOf(query.path.c_str(), FILE_ATTRIBUTE_NORMAL) == query.expected && right;
    }
    return right;
  }

 private:
  ScratchDir m_scratch{L"unload"};
  RedirectedHive m_currentUser;
  std::wstring m_root;
  std::wstring m_logPath;
  std::vector<Query> m_queries;
  bool m_ok = false;
};

// Threads that outlive every cycle. Each cycle, each of them uses the module
// that the main thread has loaded (one query each, so that the log's
// flushes keep the run short), and is done before it is unloaded.
class Workers {
 public:
  explicit Workers(const UnloadScene& scene) : m_scene(scene) {
    for (size_t i = 0; i < kWorkers; ++i) {
      Worker& worker = m_workers[i];
      worker.query = i % scene.QueryCount();
      worker.go.Reset(CreateEventW(nullptr, FALSE, FALSE, nullptr));
      worker.done.Reset(CreateEventW(nullptr, FALSE, FALSE, nullptr));
      worker.owner = this;
      worker.thread.Reset(CreateThread(nullptr, 0, &Workers::Run, &worker, 0, nullptr));
    }
  }

  ~Workers() {
    m_module = nullptr;
    for (Worker& worker : m_workers) SetEvent(worker.go.Get());
    for (Worker& worker : m_workers) WaitForSingleObject(worker.thread.Get(), INFINITE);
  }

  bool Started() const {
    for (const Worker& worker : m_workers)
      if (!worker.go || !worker.done || !worker.thread) return false;
    return true;
  }

  // True when every worker got the right answers.
  bool UseOnEveryThread(const ModuleUnderTest& module) {
    m_module = &module;
    HANDLE done[kWorkers];
    for (size_t i = 0; i < kWorkers; ++i) {
      done[i] = m_workers[i].done.Get();
      SetEvent(m_workers[i].go.Get());
    }
    WaitForMultipleObjects(kWorkers, done, TRUE, INFINITE);
    m_module = nullptr;
    bool right = true;
    for (const Worker& worker : m_workers) right = worker.right && right;
    return right;
  }

 private:
  struct Worker {
    Workers* owner = nullptr;
    UniqueHandle go;
    UniqueHandle done;
    UniqueHandle thread;
    size_t query = 0;
    bool right = false;
  };

  static DWORD WINAPI Run(void* parameter) {
    Worker& worker = *static_cast<Worker*>(parameter);
    for (;;) {
      WaitForSingleObject(worker.go.Get(), INFINITE);
      const ModuleUnderTest* module = worker.owner->m_module.load();
      if (module == nullptr) return 0;
      worker.right = worker.owner->m_scene.UseOnThisThread(*module, worker.query, 1);
      SetEvent(worker.done.Get());
    }
  }

  const UnloadScene& m_scene;
  std::atomic<const ModuleUnderTest*> m_module{nullptr};
  Worker m_workers[kWorkers];
};

struct Leftovers {
  int64_t handles = 0;
  int64_t heapBytes = 0;
  int64_t tlsSlots = 0;
};

// Has the freshly loaded module run out of memory inside: the read-write
// handler, asked about a sync folder root, gets null for its allocation
// number `allocation` (from 0), the module throws and answers "no". True
// when that is what happened: the runtime's first throw in a load takes a
// TLS slot for its emulated thread-locals (mingw).
bool ThrowInside(const ModuleUnderTest& module, const std::wstring& syncRoot, long allocation);

class Unload : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ProcessCounters::CanCountHandles()) GTEST_SKIP() << "the system does not tell live handles from closed ones";
    ASSERT_TRUE(scene.Ok());
    ASSERT_TRUE(workers.Started());
  }

  // One load, use and unload; false with the reason when a step went wrong.
  ::testing::AssertionResult Cycle(const std::wstring& modulePath) {
    {
      ModuleUnderTest module(modulePath);
      if (!module.Loaded()) return ::testing::AssertionFailure() << "not loaded";
      if (failAllocation >= 0 && !ThrowInside(module, scene.SyncRootUnclean(), failAllocation))
        return ::testing::AssertionFailure() << "the failed allocation made no throw, or the answer was not no";
      if (!scene.UseOnThisThread(module)) return ::testing::AssertionFailure() << "wrong answer on the main thread";
      if (!workers.UseOnEveryThread(module)) return ::testing::AssertionFailure() << "wrong answer on a worker";
      if (module.CanUnloadNow() != S_OK) return ::testing::AssertionFailure() << "DllCanUnloadNow refuses";
    }
    if (GetModuleHandleW(modulePath.c_str()) != nullptr) return ::testing::AssertionFailure() << "still loaded";
    return ::testing::AssertionSuccess();
  }

  // What `cycles` cycles leave behind, counted after a warm-up: the first
  // loads make what the system keeps for good (loader and heap state).
  void Measure(const std::wstring& modulePath, int cycles, Leftovers* left) {
    for (int i = 0; i < kWarmUpCycles; ++i) ASSERT_TRUE(Cycle(modulePath)) << "warm-up cycle " << i;
    // Slots first: taking every slot once makes the system's table of the
    // thread's further slots, a heap block that stays.
    int64_t tlsSlots = ProcessCounters::TlsSlots();
    int64_t handles = ProcessCounters::Handles();
    int64_t heap = ProcessCounters::HeapBytes();
    for (int i = 0; i < cycles; ++i) ASSERT_TRUE(Cycle(modulePath)) << "cycle " << i;
    left->tlsSlots = ProcessCounters::TlsSlots() - tlsSlots;
    left->handles = ProcessCounters::Handles() - handles;
    left->heapBytes = ProcessCounters::HeapBytes() - heap;
    ASSERT_GT(FileSize(scene.LogPath()), 0) << "the log was on";
    std::printf("%d cycles of %ls%s: %lld handles, %lld heap bytes, %lld TLS slots left\n", cycles, modulePath.c_str(),
                failAllocation >= 0 ? " (a throw inside each)" : "", (long long)left->handles, (long long)left->heapBytes,
                (long long)left->tlsSlots);
  }

  static long long FileSize(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return -1;
    return (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  }

  UnloadScene scene;
  Workers workers{scene};
  // Which allocation of a sync folder root's query fails in each cycle
  // (ThrowInside); none below 0.
  long failAllocation = -1;
};

TEST_F(Unload, NothingOfTheModuleOutlivesFreeLibrary) {
  Leftovers left;
  ASSERT_NO_FATAL_FAILURE(Measure(BuiltModulePath(), kCycles, &left));
  EXPECT_EQ(left.handles, 0) << "handles left by " << kCycles << " cycles";
  EXPECT_LE(left.heapBytes, kHeapBudgetPer100Cycles * kCycles / 100) << "heap bytes left by " << kCycles << " cycles";
  EXPECT_EQ(left.tlsSlots, 0) << "TLS slots left by " << kCycles << " cycles";
}

// The same cycles with a module that keeps its runtime's state at unload
// (the posix-thread runtime, nothing given back): the counters must see it.
TEST_F(Unload, CountersSeeWhatAModuleThatKeepsItsRuntimeLeaves) {
#ifndef SSIO_KEPT_RUNTIME_MODULE
  GTEST_SKIP() << "only the mingw-w64 build has a runtime that keeps state past FreeLibrary";
#endif
  constexpr int kShortRun = 100;
  Leftovers left;
  ASSERT_NO_FATAL_FAILURE(Measure(KeptRuntimeModulePath(), kShortRun, &left));
  EXPECT_GE(left.handles, 2 * kShortRun) << "a thread handle and an event per cycle";
  EXPECT_GT(left.heapBytes, kHeapBudgetPer100Cycles * kShortRun / 100);
}

// A host that unloads the module while one of its calls is blocked on a
// share that stopped answering: the worker thread that makes the call holds
// the module, which goes when the call returns, leaving nothing behind.
// Each cycle kills the share before the call (see TestShare.h), asks about
// a sync folder root on it, releases everything, lets the module go as the
// host does, and brings the share back.
class UnloadBlockedShare : public ::testing::Test {
 protected:
  static constexpr int kWarmUp = 3;
  static constexpr int kCycles = 8;
  static constexpr DWORD kBoundMs = 250;
  static constexpr DWORD kMarginMs = 1000;

  void SetUp() override {
    if (!ProcessCounters::CanCountHandles()) GTEST_SKIP() << "the system does not tell live handles from closed ones";
    switch (share.Status()) {
      case TestShare::State::kServes: break;
      case TestShare::State::kUnavailable: GTEST_SKIP() << Utf8(share.Why());
      case TestShare::State::kBroken: FAIL() << Utf8(share.Why());
    }
    const std::wstring appData = scratch / L"appdata";
    ASSERT_TRUE(currentUser.Ok());
    ASSERT_TRUE(SetDword(currentUser.Scratch(), L"Software\\Veltaro\\Sync", L"EnableOverlay", 1));
    // The log off: each of its lines is flushed to disk, which on a busy
    // machine can take longer than the bound this test holds the call to.
    ASSERT_TRUE(SetDword(currentUser.Scratch(), L"Software\\Veltaro\\Sync", L"ShellExtLog", 0));
    ASSERT_TRUE(SetString(currentUser.Scratch(), kUserShellFolders, L"AppData", appData));
    ASSERT_TRUE(MakeDirs(appData + L"\\Veltaro Sync"));
    ASSERT_TRUE(MakeSyncRoot(share.Local() + L"\\root", Record(2, 1, UserNameUtf8())));
    shareRoot = share.Unc(share.Local() + L"\\root");
  }

  void TearDown() override { share.AnswerAtOnce(); }

  ::testing::AssertionResult Cycle() {
    const std::wstring path = BuiltModulePath();
    {
      ModuleUnderTest module(path);
      if (!module.Loaded()) return ::testing::AssertionFailure() << "not loaded";
      ComRef<IShellIconOverlayIdentifier> handler = module.Handler(kRWClsid);
      if (!handler) return ::testing::AssertionFailure() << "no handler";
      if (!share.Kill()) return ::testing::AssertionFailure() << "cannot kill the share";
      const ULONGLONG start = GetTickCount64();
      const HRESULT hr = handler->IsMemberOf(shareRoot.c_str(), 0);
      const ULONGLONG took = GetTickCount64() - start;
      if (hr != S_FALSE) return ::testing::AssertionFailure() << "a dead share's root answered " << hr;
      if (took > kBoundMs + kMarginMs) return ::testing::AssertionFailure() << "the call took " << took << " ms";
      handler.Reset();
      if (module.CanUnloadNow() != S_OK) return ::testing::AssertionFailure() << "DllCanUnloadNow refuses";
    }
    // The host has let go; the blocked call has not.
    const bool held = GetModuleHandleW(path.c_str()) != nullptr;
    if (!share.AnswerAtOnce()) return ::testing::AssertionFailure() << "cannot revive the share";
    if (!held) return ::testing::AssertionFailure() << "unloaded while a call of the module was blocked";
    for (int i = 0; i < 1000 && GetModuleHandleW(path.c_str()) != nullptr; ++i) Sleep(10);
    if (GetModuleHandleW(path.c_str()) != nullptr)
      return ::testing::AssertionFailure() << "still loaded 10 s after the blocked call could return";
    return ::testing::AssertionSuccess();
  }

  TestShare share;
  ScratchDir scratch{L"unload-share"};
  RedirectedHive currentUser{HKEY_CURRENT_USER};
  std::wstring shareRoot;
};

TEST_F(UnloadBlockedShare, TheModuleGoesWhenItsBlockedCallReturnsAndLeavesNothing) {
  for (int i = 0; i < kWarmUp; ++i) ASSERT_TRUE(Cycle()) << "warm-up cycle " << i;
  const int64_t handles = ProcessCounters::Handles();
  const int64_t heap = ProcessCounters::HeapBytes();
  for (int i = 0; i < kCycles; ++i) ASSERT_TRUE(Cycle()) << "cycle " << i;
  const int64_t leftHandles = ProcessCounters::Handles() - handles;
  const int64_t leftHeap = ProcessCounters::HeapBytes() - heap;
  std::printf("%d cycles with a blocked share: %lld handles, %lld heap bytes left\n", kCycles, (long long)leftHandles,
              (long long)leftHeap);
  EXPECT_EQ(leftHandles, 0);
  EXPECT_LE(leftHeap, kHeapBudgetPer100Cycles) << "heap bytes left by " << kCycles << " cycles";
}

bool ThrowInside(const ModuleUnderTest& module, const std::wstring& syncRoot, long allocation) {
  ComRef<IShellIconOverlayIdentifier> handler = module.Handler(kRWClsid);
  if (!handler) return false;
  ImportTrace trace(module.Handle(), false);
  trace.FailAllocations(1, allocation);
  HRESULT answer = handler->IsMemberOf(syncRoot.c_str(), FILE_ATTRIBUTE_DIRECTORY);
  bool threw = trace.FailedAllocations() == 1 && answer == S_FALSE;
#if defined(__MINGW32__)
  threw = threw && trace.Count(CallKind::kThreadSlot) >= 1;
#endif
  return threw;
}

// The allocations of that query, each failed in a load of its own: every one
// must end in a quiet "no"; the first that the module meets with a throw
// (rather than with its own null check) is returned, -1 if none.
long FirstThrowingAllocation(const std::wstring& modulePath, const std::wstring& syncRoot) {
  long allocations = 0;
  {
    ModuleUnderTest module(modulePath);
    ComRef<IShellIconOverlayIdentifier> handler = module.Handler(kRWClsid);
    if (!handler) return -1;
    ImportTrace trace(module.Handle(), false);
    if (handler->IsMemberOf(syncRoot.c_str(), FILE_ATTRIBUTE_DIRECTORY) != S_OK) return -1;
    allocations = trace.Count(CallKind::kHeap);
  }
  for (long allocation = 0; allocation < allocations; ++allocation) {
    ModuleUnderTest module(modulePath);
    if (ThrowInside(module, syncRoot, allocation)) return allocation;
  }
  return -1;
}

// A module that has run out of memory and thrown inside once per load: what
// the runtime takes for the exception (emulated TLS's slot and mutex, the
// exception's block) is given back too.
TEST_F(Unload, NothingOutlivesFreeLibraryAfterAThrowInside) {
  constexpr int kThrowCycles = 200;
  failAllocation = FirstThrowingAllocation(BuiltModulePath(), scene.SyncRootUnclean());
  ASSERT_GE(failAllocation, 0) << "no allocation of a sync folder root's query makes the module throw";
  Leftovers left;
  ASSERT_NO_FATAL_FAILURE(Measure(BuiltModulePath(), kThrowCycles, &left));
  EXPECT_EQ(left.handles, 0) << "handles left by " << kThrowCycles << " cycles";
  EXPECT_LE(left.heapBytes, kHeapBudgetPer100Cycles * kThrowCycles / 100)
      << "heap bytes left by " << kThrowCycles << " cycles";
  EXPECT_EQ(left.tlsSlots, 0) << "TLS slots left by " << kThrowCycles << " cycles";
}

// The module's runtime without its release, thrown inside once per load:
// the counters see the TLS slot and the semaphores it leaves at every load.
TEST_F(Unload, CountersSeeWhatTheRuntimeLeavesAfterAThrowWithoutItsRelease) {
#ifndef SSIO_KEPT_RUNTIME_MODULE
  GTEST_SKIP() << "only the mingw-w64 build has a runtime that keeps state past FreeLibrary";
#endif
  constexpr int kShortRun = 50;
  failAllocation = FirstThrowingAllocation(NoRuntimeReleaseModulePath(), scene.SyncRootUnclean());
  ASSERT_GE(failAllocation, 0) << "no allocation of a sync folder root's query makes the module throw";
  Leftovers left;
  ASSERT_NO_FATAL_FAILURE(Measure(NoRuntimeReleaseModulePath(), kShortRun, &left));
  EXPECT_EQ(left.tlsSlots, kShortRun) << "emulated TLS's slot, one per cycle";
  EXPECT_GE(left.handles, 2 * kShortRun) << "the runtime's semaphores: 2 a cycle, 3 in x86";
}

// A table of the runtime release that runs out stops a test build loudly
// rather than leaving the rest behind: a module whose table has no row
// stops at the first semaphore its runtime makes, while it loads.
TEST(RuntimeRelease, ATableThatRunsOutStopsATestBuild) {
#ifndef SSIO_KEPT_RUNTIME_MODULE
  GTEST_SKIP() << "only the mingw-w64 build records its runtime's semaphores and TLS slots";
#endif
  const std::wstring path = ProgramFolder() + L"\\SyncShellIconOverlayNoRuntimeRows.dll";
  EXPECT_EXIT(
      {
        ModuleUnderTest module(path);
        std::exit(0);
      },
      [](int code) { return code != 0; }, "assert failed \\.\\.\\\\RuntimeRelease:\\d+ ");
}

TEST(ProcessCounters, SeeOneTlsSlot) {
  int64_t slots = ProcessCounters::TlsSlots();
  DWORD slot = TlsAlloc();
  ASSERT_NE(slot, TLS_OUT_OF_INDEXES);
  EXPECT_EQ(ProcessCounters::TlsSlots() - slots, 1);
  TlsFree(slot);
  EXPECT_EQ(ProcessCounters::TlsSlots(), slots);
}

TEST(ProcessCounters, SeeOneHandleAndOneHeapBlock) {
  if (!ProcessCounters::CanCountHandles()) GTEST_SKIP() << "the system does not tell live handles from closed ones";
  int64_t handles = ProcessCounters::Handles();
  int64_t heap = ProcessCounters::HeapBytes();
  UniqueHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  void* block = HeapAlloc(GetProcessHeap(), 0, 4096);
  ASSERT_TRUE(event);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(ProcessCounters::Handles() - handles, 1);
  EXPECT_GE(ProcessCounters::HeapBytes() - heap, 4096);
  HeapFree(GetProcessHeap(), 0, block);
  event.Reset();
  EXPECT_EQ(ProcessCounters::Handles(), handles);
  EXPECT_EQ(ProcessCounters::HeapBytes(), heap);
}

}  // namespace
}  // namespace ssio::test
