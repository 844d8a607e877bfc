#pragma once
// Registry keys that nobody may read, for the tests of what a reader says
// about them, and the probe that tells whether the platform enforces that.
#include <windows.h>

namespace ssio::test {

// Creates root\subkey if need be (view: a KEY_WOW64_* flag or 0) and gives
// it a DACL that denies everyone KEY_READ. Such a key cannot be opened
// again to be reused, only deleted.
bool DenyKeyRead(HKEY root, const wchar_t* subkey, REGSAM view = 0);

// Whether a key denied for reading really cannot be opened for reading,
// tried on a key of its own under HKEY_CURRENT_USER that is deleted again.
bool PlatformEnforcesKeySecurity();

}  // namespace ssio::test
