/*
 * Walks the table with a single cursor, loading each group's library and then storing one address
 * per function name until an empty string ends the group.
 */
#include "fs/LoadProcTable.h"

#include <windows.h>

#include <cstring>

namespace ssio {

bool LoadProcTable(void** slots, const char* table) {
  if (slots == nullptr || table == nullptr) return false;
  bool allFound = true;
  const char* name = table;
  while (*name != '\0') {
    HMODULE library = LoadLibraryA(name);
    if (library == nullptr) return false;
    name += std::strlen(name) + 1;
    while (*name != '\0') {
      *slots++ = reinterpret_cast<void*>(GetProcAddress(library, name));
      // A missing function does not stop the walk; later slots are still filled.
      if (slots[-1] == nullptr) allFound = false;
      name += std::strlen(name) + 1;
    }
    ++name;  // the empty string that ends the group
  }
  return allFound;
}

}  // namespace ssio
