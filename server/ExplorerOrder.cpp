/*
 * Compares two names of given lengths through CompareStringOrdinal; equal names or a failed call
 * give false.
 */
#include "server/ExplorerOrder.h"

#include <windows.h>

namespace ssio {

bool ExplorerOrderLess(const wchar_t* a, size_t aLength, const wchar_t* b, size_t bLength) {
  return CompareStringOrdinal(a, int(aLength), b, int(bLength), TRUE) == CSTR_LESS_THAN;
}

}  // namespace ssio
