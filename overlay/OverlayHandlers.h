#pragma once
// The three handler classes Explorer creates through our class factories.
#include "overlay/IconOverlayBase.h"

namespace ssio {

class ShellRWFolderOverlayIcon : public IconOverlayBase {
 public:
  ShellRWFolderOverlayIcon() : IconOverlayBase(3, 2) {}
};

class ShellROFolderOverlayIcon : public IconOverlayBase {
 public:
  ShellROFolderOverlayIcon() : IconOverlayBase(2, 1) {}
};

class ShellDoneOverlayIcon : public IconOverlayBase {
 public:
  // Overlay kind 4 is stored but never compared: the Done decision ignores
  // the folder type.
  ShellDoneOverlayIcon() : IconOverlayBase(0, 4) {}
  STDMETHODIMP IsMemberOf(LPCWSTR path, DWORD attributes) override;
};

}  // namespace ssio
