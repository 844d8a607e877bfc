#pragma once
// The order in which Explorer takes overlay identifiers: the key names under
// ShellIconOverlayIdentifiers compared without regard to case, ordinally
// (our names start with "!" to come early); it shows only the first ones.
// Its one statement in the code: the module's names are chosen for it, and
// the tools list identifiers by it.
#include <cstddef>

namespace ssio {

bool ExplorerOrderLess(const wchar_t* a, size_t aLength, const wchar_t* b, size_t bLength);

}  // namespace ssio
