#pragma once
// The readable one-line text of a value (BencEntity::DumpText), also for the
// formatter's %D, which prints it without going through a std::string.
#include "bencode/BencEntity.h"
#include "text/strfmt.h"

namespace ssio {

// Appends the text of value to out (no terminator). Never recurses, so a
// value of any depth renders on any stack; when memory runs out the text
// is cut short.
void AppendBencDump(const BencEntity& value, GrowableBuffer& out) noexcept;

}  // namespace ssio
