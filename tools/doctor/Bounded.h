#pragma once
// Work that may block on a network share that stopped answering, run on a
// thread of its own with a deadline. A call blocked on a dead share blocks
// only its own thread, so the doctor goes on; the worker owns everything it
// touches (the job is shared with it), so one that finishes late, or never,
// harms nothing. Process exit would wait for such a thread, so the doctor
// ends with EndProcess, which does not.
#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "win/UniqueHandle.h"

namespace ssio::doctor {

// The limit for one question to a share or to a handler: Explorer's own
// patience with an overlay handler is about this.
constexpr DWORD kAnswerLimitMs = 2000;
// "2 seconds", for the texts that name the limit.
std::wstring AnswerLimitText();

// Counts a worker left behind at its deadline; true once any was.
void NoteAbandonedWorker();
bool AnyWorkerAbandoned();

// Flushes the standard streams and ends the process with code. Where a
// worker was left blocked, TerminateProcess: it does not wait for the
// blocked call as ExitProcess does (Wine's waits for the call to return).
[[noreturn]] void EndProcess(int code);

template <class Result, class Work>
class BoundedJob {
 public:
  static std::optional<Result> Run(DWORD timeoutMs, Work work) {
    auto job = std::make_shared<BoundedJob>(std::move(work));
    if (!job->m_done) return std::nullopt;
    auto* context = new std::shared_ptr<BoundedJob>(job);
    UniqueHandle thread(CreateThread(nullptr, 0, &BoundedJob::Main, context, 0, nullptr));
    if (!thread) {
      delete context;
      return std::nullopt;
    }
    if (WaitForSingleObject(job->m_done.Get(), timeoutMs) != WAIT_OBJECT_0) {
      NoteAbandonedWorker();
      return std::nullopt;
    }
    return std::move(job->m_result);
  }

  explicit BoundedJob(Work work) : m_work(std::move(work)), m_done(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

 private:
  static DWORD WINAPI Main(void* context) {
    std::shared_ptr<BoundedJob> self = std::move(*static_cast<std::shared_ptr<BoundedJob>*>(context));
    delete static_cast<std::shared_ptr<BoundedJob>*>(context);
    self->m_result = self->m_work();
    SetEvent(self->m_done.Get());
    return 0;
  }

  Work m_work;
  Result m_result{};
  UniqueHandle m_done;
};

// work() on a worker thread; its result, or nothing when it did not finish
// within timeoutMs. work must own what it uses (capture by value).
template <class Work>
auto RunBounded(DWORD timeoutMs, Work work) -> std::optional<decltype(work())> {
  return BoundedJob<decltype(work()), Work>::Run(timeoutMs, std::move(work));
}

}  // namespace ssio::doctor
