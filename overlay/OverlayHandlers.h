#pragma once
// The three handler classes Explorer creates through our class factories,
// each described by its row of the handler table.
#include "overlay/HandlerFacts.h"
#include "overlay/IconOverlayBase.h"

namespace ssio {

class ShellRWFolderOverlayIcon : public IconOverlayBase {
 public:
  static constexpr OverlayHandler kHandler = OverlayHandler::kReadWrite;
  ShellRWFolderOverlayIcon() : IconOverlayBase(FactsOf(kHandler)) {}
};

class ShellROFolderOverlayIcon : public IconOverlayBase {
 public:
  static constexpr OverlayHandler kHandler = OverlayHandler::kReadOnly;
  ShellROFolderOverlayIcon() : IconOverlayBase(FactsOf(kHandler)) {}
};

class ShellDoneOverlayIcon : public IconOverlayBase {
 public:
  static constexpr OverlayHandler kHandler = OverlayHandler::kDone;
  // Its overlay kind is never compared: the Done decision ignores the
  // folder type.
  ShellDoneOverlayIcon() : IconOverlayBase(FactsOf(kHandler)) {}
  STDMETHODIMP IsMemberOf(LPCWSTR path, DWORD attributes) override;
};

}  // namespace ssio
