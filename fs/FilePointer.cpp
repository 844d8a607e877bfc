/*
 * Moves a file pointer by splitting the signed 64-bit distance into two halves and joining those
 * of the new position.
 */
#include "fs/FilePointer.h"

namespace ssio {

DWORD MoveFilePointer(HANDLE file, int64_t distance, DWORD method, uint64_t* newPosition) {
  LONG high = static_cast<LONG>(distance >> 32);
  // An older error left in place would make a valid low half of 0xFFFFFFFF look like a failure.
  SetLastError(NO_ERROR);
  DWORD low = SetFilePointer(file, static_cast<LONG>(distance & 0xFFFFFFFF), &high, method);
  if (low == INVALID_SET_FILE_POINTER) {
    DWORD error = GetLastError();
    if (error != NO_ERROR) return error;
  }
  if (newPosition != nullptr)
    *newPosition = (static_cast<uint64_t>(static_cast<DWORD>(high)) << 32) | low;
  return NO_ERROR;
}

}  // namespace ssio
