#pragma once
// Whether the file behind an open handle is marked for deletion: someone
// deleted it while handles (this one) keep it alive.
#include <windows.h>

namespace ssio {

// False when NtQueryInformationFile is missing or the handle is not valid.
bool QueryDeletePending(HANDLE file);

}  // namespace ssio
