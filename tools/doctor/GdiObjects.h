#pragma once
// Owners of the GDI and user objects the picture is drawn with: each frees
// its object once, keeps GetLastError() across the free, cannot be copied.
#include <windows.h>

#include "win/UniqueOwner.h"

namespace ssio::doctor {

template <class T>
struct GdiObjectTraits {
  using Value = T;
  static Value None() { return nullptr; }
  static bool IsNone(Value object) { return object == nullptr; }
  static void Close(Value object) { DeleteObject(object); }
};
struct DcTraits {
  using Value = HDC;
  static Value None() { return nullptr; }
  static bool IsNone(Value dc) { return dc == nullptr; }
  static void Close(Value dc) { DeleteDC(dc); }
};
struct IconTraits {
  using Value = HICON;
  static Value None() { return nullptr; }
  static bool IsNone(Value icon) { return icon == nullptr; }
  static void Close(Value icon) { DestroyIcon(icon); }
};

using UniqueDc = UniqueOwner<DcTraits>;
using UniqueBitmap = UniqueOwner<GdiObjectTraits<HBITMAP>>;
using UniqueFont = UniqueOwner<GdiObjectTraits<HFONT>>;
using UniqueIcon = UniqueOwner<IconTraits>;

// Selects an object into a DC for one scope and puts the old one back.
class Selection {
 public:
  Selection(HDC dc, HGDIOBJ object) : m_dc(dc), m_old(SelectObject(dc, object)) {}
  ~Selection() { SelectObject(m_dc, m_old); }
  Selection(const Selection&) = delete;
  Selection& operator=(const Selection&) = delete;

 private:
  HDC m_dc;
  HGDIOBJ m_old;
};

}  // namespace ssio::doctor
