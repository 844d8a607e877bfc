#pragma once
// The module's bound for network shares: its one RemoteBound
// (remote/RemoteBound.h), handed the module, the decisions and the shell's
// change notice. Local items are decided on the caller's thread as always,
// with no call more than the decision's own.
#include <windows.h>

#include "overlay/HandlerFacts.h"
#include "remote/RemoteBound.h"

namespace ssio {

// The handler's answer for path: its decision (the row's DecisionKind),
// bounded for an item that may wait on a server. attributes are the ones
// Explorer hands IsMemberOf (INVALID_FILE_ATTRIBUTES: not known).
bool ClaimsWithinBound(const HandlerFacts& handler, const wchar_t* path,
                       DWORD attributes = INVALID_FILE_ATTRIBUTES) noexcept;

// The row's decision, on this thread, unbounded.
bool DecideHere(const HandlerFacts& handler, const wchar_t* path) noexcept;

// Called when the module's last object goes (see RemoteBound::Retire).
// Each worker holds the module while it lives, so a host that unloads the
// module while one is blocked in the network does not cut it off: the
// module goes when its last worker does.
void RetireRemoteWork() noexcept;

// For a support tool in the same process: where path's share stands.
ShareStatus QueryShareStatus(const wchar_t* path) noexcept;

}  // namespace ssio
