#pragma once
// Symbolic links planted by tests of link safety. Under Wine they are Unix
// links (made by /bin/ln): Windows code sees a linked file as a plain file
// and a linked folder as a folder with the reparse attribute (0x410), and
// GetFinalPathNameByHandleW shows the target. On Windows,
// CreateSymbolicLinkW, where this user may make links (developer mode or
// the privilege).
#include <string>

namespace ssio::test {

// link -> target; target need not exist. False, with the reason in why,
// when this platform lets no link be made here: a test then skips.
bool PlantLink(const std::wstring& link, const std::wstring& target, bool folder, std::wstring& why);
// Removes the link itself, never what it points to.
void RemoveLink(const std::wstring& link);

}  // namespace ssio::test
