#include "doctor/Bounded.h"

#include <cstdio>
#include <string>

#include "doctor/WorkerProcess.h"

namespace ssio::doctor {
namespace {

volatile LONG g_abandoned = 0;

}  // namespace

std::wstring AnswerLimitText() {
  return kAnswerLimitMs % 1000 == 0 ? std::to_wstring(kAnswerLimitMs / 1000) + L" seconds"
                                    : std::to_wstring(kAnswerLimitMs) + L" ms";
}

void NoteAbandonedWorker() { InterlockedIncrement(&g_abandoned); }

bool AnyWorkerAbandoned() { return InterlockedCompareExchange(&g_abandoned, 0, 0) != 0; }

void EndProcess(int code) {
  std::fflush(stdout);
  std::fflush(stderr);
  // A worker process reports its code first: its starter then ends at once,
  // whatever this process's blocked calls hold it for.
  ReportToStarter(code);
  if (AnyWorkerAbandoned()) TerminateProcess(GetCurrentProcess(), UINT(code));
  ExitProcess(UINT(code));
}

}  // namespace ssio::doctor
