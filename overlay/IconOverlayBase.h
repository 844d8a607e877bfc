#pragma once
// The part of Explorer's IShellIconOverlayIdentifier that the three overlay
// handlers share: interface lookup, reference counting, icon and priority.
#include <windows.h>
#include <shlobj.h>

#include "overlay/RefCounter.h"

namespace ssio {

class IconOverlayBase : public IShellIconOverlayIdentifier, private RefCounter {
 public:
  IconOverlayBase(int iconNumber, int overlayKind)
      : m_iconNumber(iconNumber), m_overlayKind(overlayKind) {}

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;
  // The folder decision, shared by the read-write and read-only handlers.
  STDMETHODIMP IsMemberOf(LPCWSTR path, DWORD attributes) override;
  STDMETHODIMP GetOverlayInfo(LPWSTR iconFile, int cchMax, int* index, DWORD* flags) override;
  STDMETHODIMP GetPriority(int* priority) override;

  virtual ~IconOverlayBase() = default;

  int IconNumber() const { return m_iconNumber; }
  int OverlayKind() const { return m_overlayKind; }

 private:
  const int m_iconNumber;   // picks the icon file; the fallback icon index
  const int m_overlayKind;  // the "type" a sync folder's record must have
};

}  // namespace ssio
