#include "remote/RemoteBound.h"

#include <algorithm>

#include "log/DiagnosticLog.h"
#include "win/ReturnOnThrow.h"
#include "win/UniqueHandle.h"

namespace ssio {
namespace {

// A call on a slow share hung this long is taken for hung: longer than a
// slow share's calls take.
constexpr uint64_t kSlowHangMs = 5000;
// Room for the decisions and the system's path handling below them.
constexpr SIZE_T kWorkerStackBytes = 256 * 1024;

wchar_t Upper(wchar_t c) { return c >= L'a' && c <= L'z' ? wchar_t(c - L'a' + L'A') : c; }

// path is region or lies below it (names compared without regard to case).
bool Within(const std::wstring& path, const std::wstring& region) {
  if (path.size() < region.size()) return false;
  for (size_t i = 0; i < region.size(); ++i)
    if (Upper(path[i]) != Upper(region[i])) return false;
  return path.size() == region.size() || path[region.size()] == L'\\' || path[region.size()] == L'/';
}

// The folder a hung call holds back: the item's own folder, or the item
// itself when that folder is the share's root.
std::wstring RegionOf(const std::wstring& path, const ShareName& share) {
  const size_t slash = path.find_last_of(L"\\/");
  if (slash == std::wstring::npos || slash <= share.length) return path;
  return path.substr(0, slash);
}

void LogStopped(const ShareName& name) {
  LogMessage(L"share %s stopped answering: no answer within %u ms; its items are declined until a probe finds it "
             L"answering",
             name.text, unsigned(kRemoteWaitMs));
}

void LogAnswersAgain(const ShareName& name, uint64_t silentMs) {
  LogMessage(L"share %s answers again, after %u s without an answer", name.text, unsigned(silentMs / 1000));
}

}  // namespace

struct RemoteBound::Question {
  const HandlerFacts* handler = nullptr;  // null for a probe
  std::wstring path;                      // the item, or for a probe the share's root
  ShareEntry* share = nullptr;
  CallerToken caller;
  // Queued, on a worker, answered (the notice still to go: it counts
  // against its share until then), done.
  enum class State { kQueued, kRunning, kAnswered, kDone } state = State::kQueued;
  bool claimed = false;
  int waiters = 0;  // callers waiting for it now
  uint64_t keptMs = 0;
  uint64_t startMs = 0;
  // Asked again to check an answer served from LateAnswers.
  bool recheck = false;
  bool served = false;  // what was served meanwhile

  bool probe() const { return handler == nullptr; }
  bool OnWorker() const { return state == State::kRunning || state == State::kAnswered; }
};

struct RemoteBound::Admission {
  bool answered = true;  // the answer is known without waiting
  bool claimed = false;
  bool startWorker = false;
  Question* question = nullptr;  // to wait for
  uint64_t deadlineMs = 0;
};

struct RemoteBound::Outcome {
  bool claimed = false;
  bool stopped = false;  // the wait marked the share unresponsive
};

struct RemoteBound::Aftermath {
  bool notify = false;
  std::wstring path;
  bool answersAgain = false;
  ShareName share = {};
  uint64_t silentMs = 0;
};

class RemoteBound::Locked {
 public:
  explicit Locked(SRWLOCK& lock) : m_lock(lock) { AcquireSRWLockExclusive(&m_lock); }
  ~Locked() { ReleaseSRWLockExclusive(&m_lock); }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;

 private:
  SRWLOCK& m_lock;
};

RemoteBound::RemoteBound(RemoteHost& host, RemoteClock& clock, const RemoteLimits& limits) noexcept
    : m_host(host), m_clock(clock), m_limits(limits) {}

RemoteBound::~RemoteBound() = default;

bool RemoteBound::Ask(const HandlerFacts& handler, const wchar_t* path, const ShareName& share) noexcept {
  return ReturnOnThrow(false, [&] {
    CallerToken caller;
    if (!CaptureCaller(caller)) return false;
    const Admission admission = Enqueue(handler, path, share, caller);
    if (admission.startWorker) StartWorker();
    if (admission.answered) return admission.claimed;
    const Outcome outcome = Await(*admission.question, admission.deadlineMs);
    if (outcome.stopped) LogStopped(share);
    return outcome.claimed;
  });
}

RemoteBound::Admission RemoteBound::Enqueue(const HandlerFacts& handler, const wchar_t* path, const ShareName& name,
                                            CallerToken& caller) {
  Admission admission;
  Locked lock(m_lock);
  const uint64_t now = m_clock.NowMs();
  ShareEntry* share = m_shares.Find(name, caller.session, now);
  if (share == nullptr) return admission;
  const bool slow = share->Slow(now);
  StartDueProbes(now);
  DropOld(now);
  Question* question = Pending(handler, path, caller.session);

  // What came back before: at once, and asked again in the background once
  // it is a little old, so that a change shows without a flip meanwhile.
  const uint32_t keep = slow || share->unresponsive ? LateAnswers::kKeepWhileSlowMs : LateAnswers::kKeepMs;
  uint64_t answeredAt = 0;
  if (m_late.Find(handler.handler, path, caller.session, now, keep, admission.claimed, answeredAt)) {
    if (question == nullptr && now - answeredAt >= m_limits.recheckAfterMs) {
      Question* recheck = Add(*share, &handler, path, &caller, now, false);
      if (recheck != nullptr) {
        recheck->recheck = true;
        recheck->served = admission.claimed;
      }
    }
    admission.startWorker = WantWorker(now);
    return admission;
  }

  // No wait for a share that does not answer in time or a folder where a
  // call of ours hangs: kept, and asked when it can be.
  if (share->unresponsive || slow || HeldBack(*share, path) || (question != nullptr && question->waiters == 0)) {
    if (question == nullptr) Add(*share, &handler, path, &caller, now, false);
    admission.startWorker = WantWorker(now);
    return admission;
  }
  if (question == nullptr) question = Add(*share, &handler, path, &caller, now, false);
  if (question == nullptr) return admission;
  question->waiters++;
  admission.answered = false;
  admission.question = question;
  admission.deadlineMs = now + m_limits.waitMs;
  admission.startWorker = WantWorker(now);
  return admission;
}

RemoteBound::Outcome RemoteBound::Await(Question& question, uint64_t deadlineMs) {
  Outcome outcome;
  Locked lock(m_lock);
  uint64_t now = m_clock.NowMs();
  while (question.state == Question::State::kQueued || question.state == Question::State::kRunning) {
    if (now >= deadlineMs) break;
    SleepConditionVariableSRW(&m_answered, &m_lock, m_clock.RealWaitMs(deadlineMs, now), 0);
    now = m_clock.NowMs();
  }
  question.waiters--;
  if (question.state == Question::State::kAnswered || question.state == Question::State::kDone) {
    outcome.claimed = question.claimed;
    if (question.state == Question::State::kDone && question.waiters == 0) Forget(&question);
    return outcome;
  }
  // Out of time. A call on its way to the share says the share does not
  // answer in time; one still queued says nothing about it. Either stays,
  // and its answer comes late, with a notice.
  if (question.state == Question::State::kRunning) outcome.stopped = ShareTable::TimedOut(*question.share, now);
  // The probe is due at once: an idle worker takes it, else the next
  // question's caller starts one (before its own wait, never after this
  // caller's deadline).
  StartDueProbes(now);
  if (m_idle > 0) WakeAllConditionVariable(&m_workReady);
  return outcome;
}

// Under the lock: whether a new worker should start for the questions a
// worker could take now; if so it is counted already.
bool RemoteBound::WantWorker(uint64_t nowMs) {
  int takeable = 0;
  for (const auto& question : m_questions) takeable += Takeable(*question, nowMs);
  if (takeable == 0) return false;
  if (m_idle > 0) WakeAllConditionVariable(&m_workReady);
  if (takeable <= m_idle) return false;
  if (m_threads >= m_limits.threads) return false;
  // Threads whose call ran past the bound do not count here: they wait on
  // a share that does not answer, not for work.
  if (m_threads - StuckThreads(nowMs) >= m_limits.workers) return false;
  m_threads++;
  return true;
}

void RemoteBound::StartWorker() noexcept {
  // The thread holds the module (a reference of its own, taken here so that
  // the module cannot go before the thread runs) and lets go of it as it
  // ends. Made outside the lock: both calls take the loader's lock, which a
  // host may hold while it releases our last object.
  HMODULE held = nullptr;
  if (m_host.Module() != nullptr &&
      !GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(m_host.Module()), &held)) {
    WorkerNotStarted();
    return;
  }
  UniqueModule hold(held);
  UniqueHandle thread(
      CreateThread(nullptr, kWorkerStackBytes, &WorkerMain, this, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr));
  if (!thread) {
    WorkerNotStarted();
    return;
  }
  // The thread's now: it lets go with FreeLibraryAndExitThread.
  static_cast<void>(hold.Release());
}

void RemoteBound::WorkerNotStarted() noexcept {
  Locked lock(m_lock);
  m_threads--;
  WakeAllConditionVariable(&m_threadsChanged);
}

DWORD WINAPI RemoteBound::WorkerMain(void* self) {
  const HMODULE held = static_cast<RemoteBound*>(self)->RunWorker();
  // Unloads the module when the host let go of it first.
  if (held != nullptr) FreeLibraryAndExitThread(held, 0);
  return 0;
}

HMODULE RemoteBound::RunWorker() noexcept {
  // Read before the loop: once the worker has counted itself out, the
  // object is not touched again.
  HMODULE held = m_host.Module();
  uint64_t idleSince = m_clock.NowMs();
  while (Question* question = Take(idleSince)) {
    const bool result = Run(*question);
    const Aftermath after = Finish(*question, result);
    Announce(after);
    Done(*question);
    idleSince = m_clock.NowMs();
  }
  return held;
}

RemoteBound::Question* RemoteBound::Take(uint64_t& idleSinceMs) noexcept {
  Locked lock(m_lock);
  for (;;) {
    const uint64_t now = m_clock.NowMs();
    StartDueProbes(now);
    if (Question* question = NextTakeable(now)) {
      question->state = Question::State::kRunning;
      question->startMs = now;
      return question;
    }
    // Nothing of the module is in use: end now, holding nothing up.
    if (!m_host.Hosted()) break;
    uint64_t probeDue = 0;
    const bool probePending = m_shares.NextProbe(probeDue);
    const uint64_t idleEnd = idleSinceMs + m_limits.idleWorkerMs;
    if (!probePending && now >= idleEnd) break;
    uint64_t until = probePending ? probeDue : idleEnd;
    // A call that passes the bound then marks its share (below), which
    // may let the probe go.
    for (const auto& q : m_questions)
      if (q->OnWorker() && q->startMs + m_limits.waitMs > now) until = std::min(until, q->startMs + m_limits.waitMs);
    m_idle++;
    SleepConditionVariableSRW(&m_workReady, &m_lock, m_clock.RealWaitMs(std::max(until, now), now), 0);
    m_idle--;
  }
  m_threads--;
  WakeAllConditionVariable(&m_threadsChanged);
  return nullptr;
}

bool RemoteBound::Run(Question& question) noexcept {
  // The question's path and token stay put while it runs: only this worker
  // finishes or forgets a question on a worker.
  WornToken worn(question.caller.token.Get());
  if (!worn.Ok()) return false;
  if (question.probe()) return m_host.ShareAnswers(question.path.c_str());
  return m_host.Decide(*question.handler, question.path.c_str());
}

RemoteBound::Aftermath RemoteBound::Finish(Question& question, bool result) noexcept {
  Aftermath after;
  Locked lock(m_lock);
  const uint64_t now = m_clock.NowMs();
  ShareEntry& share = *question.share;
  const bool late = now >= question.startMs + m_limits.waitMs;
  question.claimed = result;
  question.state = Question::State::kAnswered;
  const uint64_t since = share.sinceMs;
  // A call hung in a folder of its own says nothing about the share.
  bool answersAgain = false;
  if (question.probe()) answersAgain = ShareTable::ProbeDone(share, result, now);
  else if (share.unresponsive || !Released(question)) answersAgain = ShareTable::CallReturned(share, late, now);
  if (answersAgain) {
    after.answersAgain = true;
    after.share = share.name;
    after.silentMs = now - since;
  }
  // The questions kept meanwhile, or held back by this call, can go now.
  WakeAllConditionVariable(&m_workReady);
  if (question.probe()) return after;
  if (question.waiters > 0) {
    WakeAllConditionVariable(&m_answered);
    return after;
  }
  // Nobody waits any more: a late answer, kept for the shell's next
  // question. A "yes" (or for a check, a change) is announced so that the
  // shell asks.
  ReturnOnThrow([&] {
    m_late.Put(question.handler->handler, question.path.c_str(), question.caller.session, result, now);
    const bool changed = question.recheck ? result != question.served : result;
    if (changed && m_host.Hosted()) {
      after.path = question.path;
      after.notify = true;
    }
  });
  return after;
}

void RemoteBound::Announce(const Aftermath& after) noexcept {
  if (after.answersAgain) LogAnswersAgain(after.share, after.silentMs);
  // Still counted against its share: the shell's handling of the notice
  // may look at the item.
  if (after.notify) m_host.Notify(after.path.c_str());
}

void RemoteBound::Done(Question& question) noexcept {
  Locked lock(m_lock);
  question.state = Question::State::kDone;
  if (question.waiters == 0) Forget(&question);
  WakeAllConditionVariable(&m_workReady);
}

RemoteBound::Question* RemoteBound::Pending(const HandlerFacts& handler, const wchar_t* path,
                                            const LUID& session) const {
  for (const auto& question : m_questions)
    if (!question->probe() && question->handler->handler == handler.handler &&
        question->state != Question::State::kDone &&
        SameSession(question->caller.session, session) && question->path == path)
      return question.get();
  return nullptr;
}

// Null when the bounds are reached (a probe is always kept: one per share).
RemoteBound::Question* RemoteBound::Add(ShareEntry& share, const HandlerFacts* handler, const wchar_t* path,
                                        CallerToken* caller, uint64_t nowMs, bool probe) {
  if (!probe) {
    const size_t jobs = size_t(share.jobs);
    const bool reserved = jobs < m_limits.reservedPerShare;
    if (!reserved && (jobs >= m_limits.keptPerShare || m_questions.size() >= m_limits.keptTotal)) return nullptr;
  }
  std::unique_ptr<Question> question(new Question());
  question->handler = probe ? nullptr : handler;
  question->path = path;
  question->share = &share;
  question->keptMs = nowMs;
  // The caller's token goes with its question (a caller adds one at most).
  if (caller != nullptr) question->caller = std::move(*caller);
  m_questions.push_back(std::move(question));
  share.jobs++;
  return m_questions.back().get();
}

void RemoteBound::Forget(Question* question) {
  for (size_t i = 0; i < m_questions.size(); ++i) {
    if (m_questions[i].get() != question) continue;
    question->share->jobs--;
    m_questions.erase(m_questions.begin() + std::ptrdiff_t(i));
    return;
  }
}

void RemoteBound::StartDueProbes(uint64_t nowMs) {
  // A call past the bound that its share's root has not answered since
  // marks its share as a waited one would, with nobody waiting to see it;
  // on a slow share, where every call passes the bound, once it has hung
  // for kSlowHangMs. The probe then tells a hung folder from a hung share:
  // otherwise the folder would hold the share's calls for good.
  for (const auto& question : m_questions) {
    if (!question->OnWorker() || question->probe() || Released(*question)) continue;
    ShareEntry& share = *question->share;
    if (nowMs < question->startMs + m_limits.waitMs) continue;
    if (!share.Slow(nowMs)) {
      ShareTable::TimedOut(share, nowMs);
    } else if (nowMs >= question->startMs + kSlowHangMs && !share.unresponsive && !share.probeInFlight) {
      share.nextProbeMs = nowMs;
      StartProbe(share, nowMs);
    }
  }
  for (ShareEntry& share : m_shares)
    if (share.used && ShareTable::StartProbeIfDue(share, nowMs)) StartProbe(share, nowMs);
}

void RemoteBound::StartProbe(ShareEntry& share, uint64_t nowMs) {
  share.probeInFlight = true;
  wchar_t root[kShareNameChars + 2];
  const bool added = ReturnOnThrow(false, [&] {
    return ShareRootPath(share.name, root, kShareNameChars + 2) && Add(share, nullptr, root, nullptr, nowMs, true) != nullptr;
  });
  if (added) return;
  share.probeInFlight = false;
  share.nextProbeMs = nowMs + share.backOffMs;
}

bool RemoteBound::Takeable(const Question& question, uint64_t nowMs) const {
  if (question.state != Question::State::kQueued) return false;
  // The probe's slot is its own: no call of the share counts against it.
  if (question.probe()) return true;
  const ShareEntry& share = *question.share;
  if (share.unresponsive) return false;
  // Calls hung in folders of the share do not count, up to as many again.
  int calls = 0;
  if (CountingCalls(share, calls) >= m_limits.perShare || calls >= 2 * m_limits.perShare) return false;
  return !HeldBack(share, question.path);
}

// Kept questions too old to matter.
void RemoteBound::DropOld(uint64_t nowMs) {
  for (size_t i = 0; i < m_questions.size();) {
    Question* question = m_questions[i].get();
    if (question->state == Question::State::kQueued && !question->probe() && question->waiters == 0 &&
        nowMs - question->keptMs > m_limits.keepQuestionMs) {
      Forget(question);
      continue;
    }
    ++i;
  }
}

// The next question a worker may take, in the order they were asked.
RemoteBound::Question* RemoteBound::NextTakeable(uint64_t nowMs) {
  DropOld(nowMs);
  for (const auto& question : m_questions)
    if (Takeable(*question, nowMs)) return question.get();
  return nullptr;
}

// A call that ran past the bound before the share's root last answered
// hangs in its folder, not in the share.
bool RemoteBound::Released(const Question& question) const {
  const ShareEntry& share = *question.share;
  return share.everRootAnswered && question.startMs + m_limits.waitMs <= share.rootAnsweredMs;
}

int RemoteBound::CountingCalls(const ShareEntry& share, int& all) const {
  int count = 0;
  all = 0;
  for (const auto& question : m_questions) {
    if (question->share != &share || !question->OnWorker() || question->probe()) continue;
    all++;
    count += !Released(*question);
  }
  return count;
}

bool RemoteBound::HeldBack(const ShareEntry& share, const std::wstring& path) const {
  for (const auto& question : m_questions)
    if (question->share == &share && question->OnWorker() && !question->probe() && Released(*question) &&
        Within(path, RegionOf(question->path, share.name)))
      return true;
  return false;
}

int RemoteBound::StuckThreads(uint64_t nowMs) const {
  int count = 0;
  for (const auto& question : m_questions) count += question->OnWorker() && nowMs >= question->startMs + m_limits.waitMs;
  return count;
}

void RemoteBound::Retire() noexcept {
  Locked lock(m_lock);
  // With no object left nobody asks again: the kept questions and the
  // late answers go. Running ones finish on their own.
  for (size_t i = 0; i < m_questions.size();) {
    Question* question = m_questions[i].get();
    if (question->state == Question::State::kQueued && question->waiters == 0) {
      if (question->probe()) question->share->probeInFlight = false;
      Forget(question);
      continue;
    }
    ++i;
  }
  m_late.Clear();
  WakeAllConditionVariable(&m_workReady);
}

ShareStatus RemoteBound::Status(const ShareName& name, int64_t unixNowSeconds) noexcept {
  ShareStatus status;
  ReturnOnThrow([&] {
    status.remote = true;
    status.share.assign(name.text, name.length);
    CallerToken caller;
    if (!CaptureCaller(caller)) return;
    Locked lock(m_lock);
    const ShareEntry* share = m_shares.Existing(name, caller.session);
    const uint64_t now = m_clock.NowMs();
    if (share != nullptr) status.slow = share->Slow(now);
    if (share == nullptr || !share->unresponsive) return;
    status.unresponsive = true;
    status.probeInFlight = share->probeInFlight;
    status.sinceUnixSeconds = unixNowSeconds - int64_t((now - share->sinceMs) / 1000);
    const int64_t untilProbe = share->nextProbeMs > now ? int64_t((share->nextProbeMs - now + 999) / 1000) : 0;
    status.nextProbeUnixSeconds = share->probeInFlight ? unixNowSeconds : unixNowSeconds + untilProbe;
  });
  return status;
}

RemoteBound::Load RemoteBound::Snapshot() noexcept {
  Locked lock(m_lock);
  Load load;
  load.threads = m_threads;
  load.idle = m_idle;
  load.questions = m_questions.size();
  for (const auto& question : m_questions) {
    load.running += question->OnWorker();
    load.kept += question->state == Question::State::kQueued && question->waiters == 0 && !question->probe();
  }
  return load;
}

bool RemoteBound::WaitForWorkers(DWORD realMs) noexcept {
  const uint64_t end = SteadyMs() + realMs;
  Locked lock(m_lock);
  WakeAllConditionVariable(&m_workReady);
  while (m_threads > 0) {
    const uint64_t now = SteadyMs();
    if (now >= end) return false;
    SleepConditionVariableSRW(&m_threadsChanged, &m_lock, DWORD(std::min<uint64_t>(end - now, 20)), 0);
    WakeAllConditionVariable(&m_workReady);
  }
  return true;
}

void RemoteBound::Wake() noexcept {
  Locked lock(m_lock);
  WakeAllConditionVariable(&m_workReady);
  WakeAllConditionVariable(&m_answered);
}

}  // namespace ssio
