#pragma once
// The three handler classes Explorer creates through our class factories,
// each described by its row of the handler table.
#include "overlay/HandlerFacts.h"
#include "overlay/IconOverlayBase.h"

namespace ssio {

// The read-write and read-only handlers ask the folder decision with their
// own overlay kind.
class FolderOverlayIcon : public IconOverlayBase {
 public:
  using IconOverlayBase::IconOverlayBase;
  STDMETHODIMP IsMemberOf(LPCWSTR path, DWORD attributes) override;
};

class ShellRWFolderOverlayIcon : public FolderOverlayIcon {
 public:
  static constexpr OverlayHandler kHandler = OverlayHandler::kReadWrite;
  ShellRWFolderOverlayIcon() : FolderOverlayIcon(FactsOf(kHandler)) {}
};

class ShellROFolderOverlayIcon : public FolderOverlayIcon {
 public:
  static constexpr OverlayHandler kHandler = OverlayHandler::kReadOnly;
  ShellROFolderOverlayIcon() : FolderOverlayIcon(FactsOf(kHandler)) {}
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
