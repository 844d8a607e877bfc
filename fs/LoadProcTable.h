#pragma once
// Resolves functions of system libraries at run time from a name table, so
// the module loads on systems that lack one of them.

namespace ssio {

// table: NUL-terminated 8-bit strings. Each group is a library name, the
// names of its functions and an empty string; an empty library name ends
// the table. Each function's address goes into the next slot in order (null
// when missing). False when a library cannot be loaded (its slots and the
// following ones are left as they were) or a function is missing. Libraries
// are never freed.
bool LoadProcTable(void** slots, const char* table);

}  // namespace ssio
