#include "overlay/RemoteQueries.h"

#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "fs/TimeConversion.h"
#include "log/DiagnosticLog.h"
#include "overlay/DoneDecision.h"
#include "overlay/FolderDecision.h"
#include "overlay/LateAnswers.h"
#include "overlay/ModuleState.h"
#include "overlay/RemoteVolume.h"
#include "overlay/ShareState.h"
#include "win/ReturnOnThrow.h"
#include "win/UniqueHandle.h"

namespace ssio {
namespace {

// Questions kept at once (waited for, running, or kept for a share that
// does not answer); beyond that a remote item is declined and not kept.
constexpr size_t kMaxQuestions = 1024;
// A kept question older than this is dropped: the window that asked it
// has most likely moved on, and refreshing it asks again.
constexpr uint64_t kKeepQuestionMs = 120000;
// A worker with nothing to do for this long ends.
constexpr DWORD kIdleWorkerMs = 30000;
// Room for the decisions and the system's path handling below them.
constexpr SIZE_T kWorkerStackBytes = 256 * 1024;
// How long the last object's release waits for idle workers to end.
constexpr DWORD kRetireWaitMs = 2000;

struct Question {
  OverlayHandler handler = OverlayHandler::kDone;
  int32_t overlayKind = 0;
  std::wstring path;  // the item, or for a probe the share's root
  ShareEntry* share = nullptr;
  bool probe = false;
  enum class State { kQueued, kRunning, kDone } state = State::kQueued;
  bool claimed = false;
  int waiters = 0;  // callers waiting for it now
  uint64_t keptMs = 0;
};

struct Worker {
  bool inUse = false;
  bool busy = false;
  unsigned generation = 0;  // a new thread in the slot makes a new one
  UniqueHandle thread;      // handed to the last release when it waits for it
};

// Everything below is guarded by g_lock. A slim lock and condition
// variables: nothing to create, nothing to free at unload.
SRWLOCK g_lock = SRWLOCK_INIT;
CONDITION_VARIABLE g_workReady = CONDITION_VARIABLE_INIT;
CONDITION_VARIABLE g_answered = CONDITION_VARIABLE_INIT;
ShareTable g_shares;
LateAnswers g_late;
std::vector<Question*> g_questions;  // in the order they were asked
Worker g_workers[kMaxWorkers];
int g_workerCount = 0;
int g_idleWorkers = 0;
volatile LONG g_everStarted = 0;

class Locked {
 public:
  Locked() { AcquireSRWLockExclusive(&g_lock); }
  ~Locked() { ReleaseSRWLockExclusive(&g_lock); }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;
};

bool Decide(const HandlerFacts& handler, const wchar_t* path) {
  if (handler.handler == OverlayHandler::kDone) return DoneOverlayClaims(path);
  return FolderOverlayClaims(path, handler.overlayKind);
}

// A share that answers a question about its root, even with a refusal,
// is there; a network error or nothing at all is not.
bool ShareAnswers(const wchar_t* root) {
  if (GetFileAttributesW(root) != INVALID_FILE_ATTRIBUTES) return true;
  return GetLastError() == ERROR_ACCESS_DENIED;
}

void Forget(Question* question) {
  for (size_t i = 0; i < g_questions.size(); ++i) {
    if (g_questions[i] != question) continue;
    g_questions.erase(g_questions.begin() + std::ptrdiff_t(i));
    break;
  }
  question->share->jobs--;
  if (question->probe) question->share->probeInFlight = false;
  delete question;
}

Question* Pending(OverlayHandler handler, const wchar_t* path) {
  for (Question* question : g_questions)
    if (!question->probe && question->state != Question::State::kDone && question->handler == handler &&
        question->path == path)
      return question;
  return nullptr;
}

// Null when the bound is reached or memory runs out (the workers call it
// too, where nothing may throw).
Question* Add(ShareEntry& share, OverlayHandler handler, int32_t overlayKind, const wchar_t* path, bool probe,
              uint64_t nowMs) noexcept {
  if (g_questions.size() >= kMaxQuestions) return nullptr;
  return ReturnOnThrow(static_cast<Question*>(nullptr), [&] {
    std::unique_ptr<Question> question(new Question());
    question->handler = handler;
    question->overlayKind = overlayKind;
    question->path = path;
    question->share = &share;
    question->probe = probe;
    question->keptMs = nowMs;
    g_questions.push_back(question.get());
    share.jobs++;
    return question.release();
  });
}

void StartProbeIfDue(ShareEntry& share, uint64_t nowMs) {
  if (!ShareTable::StartProbeIfDue(share, nowMs)) return;
  wchar_t root[kShareNameChars + 2];
  if (ShareRootPath(share.name, root, kShareNameChars + 2) &&
      Add(share, OverlayHandler::kDone, 0, root, true, nowMs) != nullptr)
    return;
  share.probeInFlight = false;
  share.nextProbeMs = nowMs + share.backOffMs;
}

// The next question a worker may take: a probe or a question for a share
// that answers, while that share has fewer than kMaxRunningPerShare calls
// of ours running. Kept questions too old to matter are dropped on the way.
Question* TakeNext(uint64_t nowMs) {
  for (ShareEntry& share : g_shares)
    if (share.used) StartProbeIfDue(share, nowMs);
  for (size_t i = 0; i < g_questions.size();) {
    Question* question = g_questions[i];
    if (question->state != Question::State::kQueued) {
      ++i;
      continue;
    }
    if (!question->probe && question->waiters == 0 && nowMs - question->keptMs > kKeepQuestionMs) {
      Forget(question);
      continue;
    }
    ++i;
    if (question->share->running >= kMaxRunningPerShare) continue;
    if (question->probe || !question->share->unresponsive) return question;
  }
  return nullptr;
}

void LogStopped(const ShareName& name) {
  LogMessage(L"share %s stopped answering: no answer within %u ms; its items are declined until a probe finds it "
             L"answering",
             name.text, unsigned(kRemoteWaitMs));
}

void LogAnswersAgain(const ShareName& name, uint64_t silentMs) {
  LogMessage(L"share %s answers again, after %u s without an answer", name.text, unsigned(silentMs / 1000));
}

DWORD WINAPI WorkerMain(void* parameter);

// Under g_lock: a new worker when none is idle and the bound allows. The
// thread holds the module (a reference of its own, taken here so that the
// module cannot go before the thread runs) and lets go of it as it ends.
// The lock is let go while the reference and the thread are made: both take
// the loader's lock, which a host may hold while it releases our last
// object (RetireRemoteWork then wants g_lock).
void EnsureWorker() {
  if (g_idleWorkers > 0 || g_workerCount >= kMaxWorkers) {
    WakeConditionVariable(&g_workReady);
    return;
  }
  int slot = 0;
  while (slot < kMaxWorkers && g_workers[slot].inUse) ++slot;
  if (slot == kMaxWorkers) return;
  Worker& worker = g_workers[slot];
  worker.inUse = true;
  worker.busy = false;
  const unsigned generation = ++worker.generation;
  g_workerCount++;
  InterlockedExchange(&g_everStarted, 1);

  ReleaseSRWLockExclusive(&g_lock);
  UniqueHandle thread;
  HMODULE held = nullptr;
  if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&WorkerMain), &held)) {
    UniqueModule hold(held);
    thread.Reset(CreateThread(nullptr, kWorkerStackBytes, &WorkerMain, reinterpret_cast<void*>(static_cast<INT_PTR>(slot)),
                              STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr));
    // The thread's now: it lets go with FreeLibraryAndExitThread.
    if (thread) static_cast<void>(hold.Release());
  }
  AcquireSRWLockExclusive(&g_lock);

  if (worker.generation != generation) return;  // it came and went already; its handle closes here
  if (!thread) {
    worker.inUse = false;
    g_workerCount--;
    return;
  }
  if (worker.inUse) worker.thread = std::move(thread);
}

// What a finished question leaves for the caller to do outside the lock.
struct Aftermath {
  bool notify = false;
  std::wstring path;
  bool answersAgain = false;
  ShareName share = {};
  uint64_t silentMs = 0;
};

void Finish(Question* question, bool result, uint64_t nowMs, Aftermath& after) {
  ShareEntry& share = *question->share;
  share.running--;
  question->state = Question::State::kDone;
  question->claimed = result;
  if (question->probe) {
    const uint64_t since = share.sinceMs;
    if (ShareTable::ProbeDone(share, result, nowMs)) {
      after.answersAgain = true;
      after.share = share.name;
      after.silentMs = nowMs - since;
      // The questions kept meanwhile can go to the share now.
      WakeAllConditionVariable(&g_workReady);
    }
    Forget(question);
    return;
  }
  if (question->waiters > 0) {
    WakeAllConditionVariable(&g_answered);
    return;
  }
  // Nobody waits any more: a late answer. It is kept for the shell's
  // next question, and a "yes" is announced so that the shell asks.
  ReturnOnThrow([&] {
    g_late.Put(question->handler, question->path.c_str(), result, nowMs);
    if (result && LiveObjectCount() > 0) {
      after.path = question->path;
      after.notify = true;
    }
  });
  Forget(question);
}

void RunWorker(int slot) {
  AcquireSRWLockExclusive(&g_lock);
  uint64_t idleSince = GetTickCount64();
  for (;;) {
    const uint64_t now = GetTickCount64();
    Question* question = TakeNext(now);
    if (question == nullptr) {
      // Nothing of the module is in use: end now, holding nothing up.
      if (LiveObjectCount() == 0) break;
      uint64_t due = 0;
      const bool probePending = g_shares.NextProbe(due);
      if (!probePending && now - idleSince >= kIdleWorkerMs) break;
      // Until the next probe is due or the idle time is up.
      uint64_t wait = probePending ? (due > now ? due - now : 10) : UINT64_MAX;
      if (now - idleSince < kIdleWorkerMs) wait = std::min<uint64_t>(wait, kIdleWorkerMs - (now - idleSince));
      g_idleWorkers++;
      SleepConditionVariableSRW(&g_workReady, &g_lock, DWORD(wait), 0);
      g_idleWorkers--;
      continue;
    }
    g_workers[slot].busy = true;
    question->state = Question::State::kRunning;
    question->share->running++;
    const bool probe = question->probe;
    const HandlerFacts& facts = FactsOf(question->handler);
    HandlerFacts asked = facts;
    asked.overlayKind = question->overlayKind;
    const std::wstring* path = &question->path;
    ReleaseSRWLockExclusive(&g_lock);

    // The question's path stays put while it runs: only this worker
    // finishes or forgets a running question.
    const bool result = probe ? ShareAnswers(path->c_str()) : Decide(asked, path->c_str());

    AcquireSRWLockExclusive(&g_lock);
    Aftermath after;
    Finish(question, result, GetTickCount64(), after);
    g_workers[slot].busy = false;
    idleSince = GetTickCount64();
    if (after.notify || after.answersAgain) {
      ReleaseSRWLockExclusive(&g_lock);
      if (after.answersAgain) LogAnswersAgain(after.share, after.silentMs);
      if (after.notify) SHChangeNotify(SHCNE_UPDATEITEM, SHCNF_PATHW | SHCNF_FLUSHNOWAIT, after.path.c_str(), nullptr);
      AcquireSRWLockExclusive(&g_lock);
    }
  }
  // The slot's handle is closed here unless the last release took it to
  // wait for this thread.
  g_workers[slot].thread.Reset();
  g_workers[slot].inUse = false;
  g_workers[slot].busy = false;
  g_workerCount--;
  ReleaseSRWLockExclusive(&g_lock);
}

DWORD WINAPI WorkerMain(void* parameter) {
  // The reference EnsureWorker took for this thread: let go of as the
  // thread ends, which unloads the module when the host let go first.
  HMODULE held = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&WorkerMain), &held);
  RunWorker(static_cast<int>(reinterpret_cast<INT_PTR>(parameter)));
  FreeLibraryAndExitThread(held, 0);
}

bool AskRemote(const HandlerFacts& handler, const wchar_t* path, const ShareName& name) {
  const uint64_t start = GetTickCount64();
  const uint64_t deadline = start + kRemoteWaitMs;
  bool claimed = false;
  bool stopped = false;
  {
    Locked lock;
    if (g_late.Find(handler.handler, path, start, claimed)) return claimed;
    ShareEntry* share = g_shares.Find(name, start);
    if (share == nullptr) return false;
    if (share->unresponsive) {
      // No call to the share; the question is kept for when it answers.
      StartProbeIfDue(*share, start);
      if (Pending(handler.handler, path) == nullptr) Add(*share, handler.handler, handler.overlayKind, path, false, start);
      EnsureWorker();
      return false;
    }
    Question* question = Pending(handler.handler, path);
    // Asked before and still on its way (its caller gave up): its answer
    // comes late and is announced, so nobody waits for it again.
    if (question != nullptr && question->waiters == 0) return false;
    if (question == nullptr) question = Add(*share, handler.handler, handler.overlayKind, path, false, start);
    if (question == nullptr) return false;
    question->waiters++;
    EnsureWorker();
    uint64_t now = start;
    while (question->state != Question::State::kDone && now < deadline) {
      SleepConditionVariableSRW(&g_answered, &g_lock, DWORD(deadline - now), 0);
      now = GetTickCount64();
    }
    question->waiters--;
    if (question->state == Question::State::kDone) {
      claimed = question->claimed;
      if (question->waiters == 0) Forget(question);
      return claimed;
    }
    // Out of time. A question still waiting for a worker says nothing
    // about the share; one that reached it does. Either goes on, and
    // its answer comes late.
    if (question->state == Question::State::kRunning) stopped = ShareTable::TimedOut(*share, now);
  }
  if (stopped) LogStopped(name);
  return false;
}

int64_t UnixSecondsNow() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  const uint64_t ticks = (uint64_t(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  return int64_t(ticks / kFileTimeTicksPerSecond) - int64_t(kFileTimeEpochOffsetSeconds);
}

}  // namespace

bool ClaimsWithinBound(const HandlerFacts& handler, const wchar_t* path) noexcept {
  ShareName name;
  if (!RemoteShareOf(path, name)) return Decide(handler, path);
  return ReturnOnThrow(false, [&] { return AskRemote(handler, path, name); });
}

void RetireRemoteWork() noexcept {
  if (InterlockedCompareExchange(&g_everStarted, 0, 0) == 0) return;
  HANDLE idle[kMaxWorkers];
  UniqueHandle owned[kMaxWorkers];
  DWORD count = 0;
  {
    Locked lock;
    // With no object left nobody asks again: the kept questions and the
    // late answers go. Running ones finish on their own.
    for (size_t i = 0; i < g_questions.size();) {
      Question* question = g_questions[i];
      if (question->state == Question::State::kQueued && question->waiters == 0) {
        Forget(question);
        continue;
      }
      ++i;
    }
    g_late.Clear();
    for (Worker& worker : g_workers) {
      if (!worker.inUse || worker.busy || !worker.thread) continue;
      owned[count] = std::move(worker.thread);
      idle[count] = owned[count].Get();
      ++count;
    }
    WakeAllConditionVariable(&g_workReady);
  }
  // Idle workers end at once; waiting for them here means the module is
  // free to go when the host asks next. A busy one holds the module
  // itself until its call returns.
  if (count > 0) WaitForMultipleObjects(count, idle, TRUE, kRetireWaitMs);
}

ShareStatus QueryShareStatus(const wchar_t* path) noexcept {
  ShareStatus status;
  ReturnOnThrow([&] {
    ShareName name;
    if (!RemoteShareOf(path, name)) return;
    status.remote = true;
    status.share.assign(name.text, name.length);
    Locked lock;
    const ShareEntry* share = g_shares.Existing(name);
    if (share == nullptr || !share->unresponsive) return;
    const uint64_t now = GetTickCount64();
    const int64_t unixNow = UnixSecondsNow();
    status.unresponsive = true;
    status.probeInFlight = share->probeInFlight;
    status.sinceUnixSeconds = unixNow - int64_t((now - share->sinceMs) / 1000);
    const int64_t untilProbe = share->nextProbeMs > now ? int64_t((share->nextProbeMs - now + 999) / 1000) : 0;
    status.nextProbeUnixSeconds = share->probeInFlight ? unixNow : unixNow + untilProbe;
  });
  return status;
}

}  // namespace ssio
