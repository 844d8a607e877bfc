#pragma once
// The sync client's placeholder files (not yet downloaded) end in exactly
// ".qvph": lower case only, and a folder of that name does not make what it
// holds placeholders. The Done decision and the doctor read the rule here.
#include <cstddef>

namespace ssio {

inline bool IsPlaceholderName(const wchar_t* path, size_t length) {
  for (size_t i = length; i > 0; --i) {
    wchar_t c = path[i - 1];
    if (c == L'\\') return false;
    // Compared here, not by the C runtime: a call for every file shown.
    if (c == L'.')
      return length - i == 4 && path[i] == L'q' && path[i + 1] == L'v' && path[i + 2] == L'p' && path[i + 3] == L'h';
  }
  return false;
}

}  // namespace ssio
