#include "server/RemoteQueries.h"

#include <shlobj.h>

#include "fs/TimeConversion.h"
#include "overlay/DoneDecision.h"
#include "overlay/FolderDecision.h"
#include "remote/RemoteClock.h"
#include "remote/RemoteReach.h"
#include "remote/RemoteVolume.h"
#include "server/ModuleState.h"

namespace ssio {
namespace {

// A share that answers a question about its root, even with a refusal,
// is there; a network error or nothing at all is not.
bool RootAnswers(const wchar_t* root) {
  if (GetFileAttributesW(root) != INVALID_FILE_ATTRIBUTES) return true;
  return GetLastError() == ERROR_ACCESS_DENIED;
}

int64_t UnixSecondsNow() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  const uint64_t ticks = (uint64_t(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  return int64_t(ticks / kFileTimeTicksPerSecond) - int64_t(kFileTimeEpochOffsetSeconds);
}

class ModuleHost final : public RemoteHost {
 public:
  bool Decide(const HandlerFacts& handler, const wchar_t* path) override { return DecideHere(handler, path); }
  bool ShareAnswers(const wchar_t* root) override { return RootAnswers(root); }
  void Notify(const wchar_t* path) override {
    SHChangeNotify(SHCNE_UPDATEITEM, SHCNF_PATHW | SHCNF_FLUSHNOWAIT, path, nullptr);
  }
  bool Hosted() override { return LiveObjectCount() > 0; }
  HMODULE Module() override { return ModuleInstance(); }
};

// The module's one instance, with what it is handed.
struct ModuleRemote {
  ModuleHost host;
  SteadyClock clock;
  SystemDriveFacts drives;
  RemoteReach reach{drives, clock};
  RemoteBound bound{host, clock};
} g_remote;

}  // namespace

bool DecideHere(const HandlerFacts& handler, const wchar_t* path) noexcept {
  if (handler.decision == DecisionKind::kDone) return DoneOverlayClaims(path);
  return FolderOverlayClaims(path, handler.overlayKind);
}

bool ClaimsWithinBound(const HandlerFacts& handler, const wchar_t* path, DWORD attributes) noexcept {
  ShareName name;
  switch (g_remote.reach.Of(path, attributes, name)) {
    case Reach::kLocal: return DecideHere(handler, path);
    case Reach::kDecline: return false;
    case Reach::kShare: break;
  }
  return g_remote.bound.Ask(handler, path, name);
}

void RetireRemoteWork() noexcept { g_remote.bound.Retire(); }

ShareStatus QueryShareStatus(const wchar_t* path) noexcept {
  ShareName name;
  if (!g_remote.reach.ShareOf(path, name)) return ShareStatus();
  return g_remote.bound.Status(name, UnixSecondsNow());
}

}  // namespace ssio
