#pragma once
// The three class identifiers: {581FFAkk-FC33-0003-0402-95003A5CDE89} with
// the handler's kind index kk.
#include <windows.h>

namespace ssio {

constexpr GUID MakeHandlerClassId(unsigned char kindIndex) {
  return GUID{0x581FFA00u | kindIndex, 0xFC33, 0x0003, {0x04, 0x02, 0x95, 0x00, 0x3A, 0x5C, 0xDE, 0x89}};
}

constexpr int kReadWriteKindIndex = 2;
constexpr int kReadOnlyKindIndex = 3;
constexpr int kDoneKindIndex = 4;

constexpr GUID kClsidReadWriteFolder = MakeHandlerClassId(kReadWriteKindIndex);
constexpr GUID kClsidReadOnlyFolder = MakeHandlerClassId(kReadOnlyKindIndex);
constexpr GUID kClsidDone = MakeHandlerClassId(kDoneKindIndex);

}  // namespace ssio
