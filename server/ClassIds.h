#pragma once
// The three class identifiers, by name, from the handler table.
#include "overlay/HandlerFacts.h"

namespace ssio {

constexpr GUID kClsidReadWriteFolder = FactsOf(OverlayHandler::kReadWrite).classId;
constexpr GUID kClsidReadOnlyFolder = FactsOf(OverlayHandler::kReadOnly).classId;
constexpr GUID kClsidDone = FactsOf(OverlayHandler::kDone).classId;

}  // namespace ssio
