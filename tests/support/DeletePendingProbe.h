#pragma once
// Whether this platform tells a handle that its file was deleted while the
// handle keeps it alive. Asked of the operating system directly, so a test
// that skips on "no" skips because of the platform, never because the code
// under test answered "no". Wine never reports it.
#include <string>

namespace ssio::test {

// Makes a file (or stream: "F:s") at path, deletes it while a handle holds
// it and asks that handle. path is gone afterwards.
bool PlatformReportsDeletePending(const std::wstring& path);

}  // namespace ssio::test
