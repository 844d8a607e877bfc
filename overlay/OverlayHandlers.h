#pragma once
// The handler classes Explorer creates through our class factories: one
// class over a row of the handler table, named for each row as Explorer's
// registrations know them.
#include "overlay/HandlerFacts.h"
#include "overlay/IconOverlayBase.h"

namespace ssio {

template <OverlayHandler H>
class OverlayIcon : public IconOverlayBase {
 public:
  OverlayIcon() : IconOverlayBase(FactsOf(H)) {}
};

using ShellRWFolderOverlayIcon = OverlayIcon<OverlayHandler::kReadWrite>;
using ShellROFolderOverlayIcon = OverlayIcon<OverlayHandler::kReadOnly>;
using ShellDoneOverlayIcon = OverlayIcon<OverlayHandler::kDone>;

}  // namespace ssio
