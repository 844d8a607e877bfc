#pragma once
// Explorer's IShellIconOverlayIdentifier over one row of the handler table:
// interface lookup, reference counting, icon and priority, and the row's
// decision. The three handler classes Explorer knows (read-write folder,
// read-only folder, Done) are this class over the table's three rows.
#include <windows.h>
#include <shlobj.h>

#include "overlay/HandlerFacts.h"
#include "server/RefCounter.h"

namespace ssio {

class IconOverlayBase : public IShellIconOverlayIdentifier, private RefCounter {
 public:
  explicit IconOverlayBase(const HandlerFacts& facts) : m_facts(facts) {}

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  // Counting never throws.
  STDMETHODIMP_(ULONG) AddRef() noexcept override;
  STDMETHODIMP_(ULONG) Release() noexcept override;
  // The decision of the row: the folder decision or the Done decision.
  STDMETHODIMP IsMemberOf(LPCWSTR path, DWORD attributes) override;
  STDMETHODIMP GetOverlayInfo(LPWSTR iconFile, int cchMax, int* index, DWORD* flags) override;
  STDMETHODIMP GetPriority(int* priority) noexcept override;

  virtual ~IconOverlayBase() = default;

  const HandlerFacts& Facts() const { return m_facts; }

 private:
  HRESULT OverlayInfo(LPWSTR iconFile, int cchMax, int* index, DWORD* flags) const;

  const HandlerFacts& m_facts;
};

}  // namespace ssio
