#pragma once
// The handlers' questions about items on network shares, answered within
// kRemoteWaitMs whatever the share does. Local items are decided on the
// caller's thread as always. A remote item's decision runs on one of the
// module's few worker threads while the caller waits at most kRemoteWaitMs:
//   - in time: the decision's answer;
//   - out of time: "no"; the share is marked unresponsive (see
//     ShareState.h), the decision goes on, and a late "yes" is kept
//     (LateAnswers.h) and announced to the shell, which asks again;
//   - share marked unresponsive: "no" at once, and the question is kept
//     until a probe finds the share answering, then decided in the
//     background like a late one.
// At most kMaxWorkers threads ever wait on the network, at most
// kMaxRunningPerShare of them on one share; no thread is started per item
// while the module has objects (in a process with none, a support tool
// asking in-process, a worker ends as soon as nothing is left to take).
#include <cstdint>
#include <string>

#include "overlay/HandlerFacts.h"

namespace ssio {

constexpr uint32_t kRemoteWaitMs = 250;
constexpr int kMaxWorkers = 8;
constexpr int kMaxRunningPerShare = 3;

// The handler's answer for path: the folder decision (overlayKind 2 or 1)
// or the Done decision, bounded as above for an item on a network share.
bool ClaimsWithinBound(const HandlerFacts& handler, const wchar_t* path) noexcept;

// Called when the module's last object goes: the questions still kept are
// dropped, idle workers end now and busy ones when their call returns.
// Each worker holds the module while it lives, so a host that unloads the
// module while one is blocked in the network does not cut it off: the
// module goes when its last worker does.
void RetireRemoteWork() noexcept;

// For a support tool in the same process: where path's share stands.
struct ShareStatus {
  bool remote = false;         // on a network share at all
  std::wstring share;          // \\server\share or X:
  bool unresponsive = false;   // marked after a time-out, until a probe answers
  int64_t sinceUnixSeconds = 0;      // when it stopped answering
  int64_t nextProbeUnixSeconds = 0;  // when it is probed next (or now, in flight)
  bool probeInFlight = false;
};
ShareStatus QueryShareStatus(const wchar_t* path) noexcept;

}  // namespace ssio
