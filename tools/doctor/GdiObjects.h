#pragma once
// Owners of the GDI and user objects the picture is drawn with: each frees
// its object once, keeps GetLastError() across the free, cannot be copied.
#include <windows.h>

namespace ssio::doctor {

template <class T, class Traits>
class GdiOwner {
 public:
  GdiOwner() = default;
  explicit GdiOwner(T object) : m_object(object) {}
  ~GdiOwner() { Reset(); }
  GdiOwner(const GdiOwner&) = delete;
  GdiOwner& operator=(const GdiOwner&) = delete;
  GdiOwner(GdiOwner&& other) noexcept : m_object(other.m_object) { other.m_object = nullptr; }
  GdiOwner& operator=(GdiOwner&& other) noexcept {
    if (this != &other) {
      Reset();
      m_object = other.m_object;
      other.m_object = nullptr;
    }
    return *this;
  }

  T Get() const { return m_object; }
  explicit operator bool() const { return m_object != nullptr; }
  void Reset() {
    if (m_object == nullptr) return;
    DWORD error = GetLastError();
    Traits::Free(m_object);
    m_object = nullptr;
    SetLastError(error);
  }

 private:
  T m_object = nullptr;
};

struct DcTraits {
  static void Free(HDC dc) { DeleteDC(dc); }
};
struct GdiObjectTraits {
  static void Free(HGDIOBJ object) { DeleteObject(object); }
};
struct IconTraits {
  static void Free(HICON icon) { DestroyIcon(icon); }
};

using UniqueDc = GdiOwner<HDC, DcTraits>;
using UniqueBitmap = GdiOwner<HBITMAP, GdiObjectTraits>;
using UniqueFont = GdiOwner<HFONT, GdiObjectTraits>;
using UniqueIcon = GdiOwner<HICON, IconTraits>;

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
