#pragma once
// SetFilePointer over the whole 64-bit range, with the error rule the
// handles share: INVALID_SET_FILE_POINTER is a failure only when
// GetLastError() says so (it is also a valid low half of a position).
#include <windows.h>

#include <cstdint>

namespace ssio {

// 0 on success (with the new position in *newPosition when given), else
// the error.
DWORD MoveFilePointer(HANDLE file, int64_t distance, DWORD method, uint64_t* newPosition = nullptr);

}  // namespace ssio
