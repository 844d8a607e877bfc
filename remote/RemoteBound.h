#pragma once
// The bound for network shares: the handlers' questions about items on a
// share answered within kRemoteWaitMs whatever the share does. One object
// owns the workers, the queue, the per-share state and the late answers;
// the clock and the decision (the host) are handed to it.
//
// A question runs on one of the object's worker threads, as the identity
// that asked it, while the caller waits at most the bound:
//   - in time: the decision's answer;
//   - out of time while it runs: "no", and its share is marked unresponsive
//     (ShareState.h); the call goes on and a late "yes" is kept
//     (LateAnswers.h) and announced to the shell, which asks again;
//   - out of time before a worker took it: "no", and it stays queued; its
//     answer comes the same way;
//   - share unresponsive or slow, or the item in a folder where a call of
//     ours hangs: "no" (or the answer that came back before) at once, and
//     the question is kept and asked in the background.
// Limits, so that one bad share or folder degrades only itself:
//   - at most kMaxRunningPerShare calls on one share at once; a call stuck
//     from before the share's root answered the probe hangs in a folder of
//     its own, stops counting, and holds back only that folder;
//   - the probe has a slot of its own per share and asks the share's root;
//   - kMaxWorkers calls within their bound at once, kMaxThreads threads in
//     all, stuck ones included;
//   - questions kept per share and in all, with a few per share always kept.
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "overlay/HandlerFacts.h"
#include "remote/CallerToken.h"
#include "remote/LateAnswers.h"
#include "remote/RemoteClock.h"
#include "remote/RemoteHost.h"
#include "remote/RemoteVolume.h"
#include "remote/ShareState.h"

namespace ssio {

constexpr uint32_t kRemoteWaitMs = 250;
constexpr int kMaxWorkers = 8;
constexpr int kMaxThreads = 24;
constexpr int kMaxRunningPerShare = 3;

struct RemoteLimits {
  uint32_t waitMs = kRemoteWaitMs;
  int workers = kMaxWorkers;
  int threads = kMaxThreads;
  int perShare = kMaxRunningPerShare;
  size_t keptPerShare = 256;
  size_t keptTotal = 1024;
  // Kept for every share even when the table is full, so that a full table
  // on one share never leaves another share's items without a notice.
  size_t reservedPerShare = 16;
  // A kept question this old is dropped: whoever asked has long moved on.
  uint32_t keepQuestionMs = 600000;
  // A worker with nothing to do for this long ends.
  uint32_t idleWorkerMs = 30000;
  // An answer served from LateAnswers this old is asked again in the
  // background, and a change is announced.
  uint32_t recheckAfterMs = 2000;
};

// For a support tool in the same process: where an item's share stands.
struct ShareStatus {
  bool remote = false;         // on a network share at all
  std::wstring share;          // \\server\share or X:
  bool unresponsive = false;   // marked after a time-out, until a probe answers
  int64_t sinceUnixSeconds = 0;      // when it stopped answering
  int64_t nextProbeUnixSeconds = 0;  // when it is probed next (or now, in flight)
  bool probeInFlight = false;
  bool slow = false;           // answers, but not within the bound
};

class RemoteBound {
 public:
  RemoteBound(RemoteHost& host, RemoteClock& clock, const RemoteLimits& limits = RemoteLimits()) noexcept;
  // Ends nothing and waits for nothing: the module's instance goes at
  // unload, when no worker is left (each holds the module), or at process
  // exit, when the system has ended them. A test calls WaitForWorkers first.
  ~RemoteBound();
  RemoteBound(const RemoteBound&) = delete;
  RemoteBound& operator=(const RemoteBound&) = delete;

  // The handler's answer for path on share, within the bound.
  bool Ask(const HandlerFacts& handler, const wchar_t* path, const ShareName& share) noexcept;

  // The module's last object went: kept questions and late answers are
  // dropped and idle workers told to end. Waits for no thread, so the
  // host may call it under the loader's lock.
  void Retire() noexcept;

  ShareStatus Status(const ShareName& share, int64_t unixNowSeconds) noexcept;

  // For tests: what the object holds now, and a wait (in real time) until
  // its last worker has ended.
  struct Load {
    int threads = 0;
    int idle = 0;
    int running = 0;
    size_t questions = 0;
    size_t kept = 0;  // questions nobody waits for, probes aside
  };
  Load Snapshot() noexcept;
  bool WaitForWorkers(DWORD realMs) noexcept;
  // Wakes every sleeper to read the clock again.
  void Wake() noexcept;

 private:
  struct Question;
  struct Admission;
  struct Outcome;
  struct Aftermath;
  class Locked;

  Admission Enqueue(const HandlerFacts& handler, const wchar_t* path, const ShareName& name, CallerToken& caller);
  Outcome Await(Question& question, uint64_t deadlineMs);
  void StartWorker() noexcept;
  void WorkerNotStarted() noexcept;
  static DWORD WINAPI WorkerMain(void* self);
  HMODULE RunWorker() noexcept;
  Question* Take(uint64_t& idleSinceMs) noexcept;
  bool Run(Question& question) noexcept;
  Aftermath Finish(Question& question, bool result) noexcept;
  void Announce(const Aftermath& after) noexcept;
  void Done(Question& question) noexcept;

  // Under the lock.
  bool WantWorker(uint64_t nowMs);
  Question* Pending(const HandlerFacts& handler, const wchar_t* path, const LUID& session) const;
  Question* Add(ShareEntry& share, const HandlerFacts* handler, const wchar_t* path, CallerToken* caller,
                uint64_t nowMs, bool probe);
  void Forget(Question* question);
  void StartDueProbes(uint64_t nowMs);
  Question* NextTakeable(uint64_t nowMs);
  void DropOld(uint64_t nowMs);
  bool Takeable(const Question& question, uint64_t nowMs) const;
  // Calls on workers for the share that count against its bound; all of
  // them in all.
  int CountingCalls(const ShareEntry& share, int& all) const;
  void StartProbe(ShareEntry& share, uint64_t nowMs);
  bool Released(const Question& question) const;
  bool HeldBack(const ShareEntry& share, const std::wstring& path) const;
  int StuckThreads(uint64_t nowMs) const;

  RemoteHost& m_host;
  RemoteClock& m_clock;
  const RemoteLimits m_limits;
  SRWLOCK m_lock = SRWLOCK_INIT;
  CONDITION_VARIABLE m_workReady = CONDITION_VARIABLE_INIT;
  CONDITION_VARIABLE m_answered = CONDITION_VARIABLE_INIT;
  CONDITION_VARIABLE m_threadsChanged = CONDITION_VARIABLE_INIT;
  ShareTable m_shares;
  LateAnswers m_late;
  std::vector<std::unique_ptr<Question>> m_questions;  // in the order they were asked
  int m_threads = 0;  // workers started and not ended
  int m_idle = 0;     // of them, waiting for work
};

}  // namespace ssio
