#include "server/IconOverlayBase.h"

#include <shlwapi.h>

#include "log/DiagnosticLog.h"
#include "server/ModuleState.h"
#include "server/RemoteQueries.h"
#include "win/ReturnOnThrow.h"

namespace ssio {
namespace {

// Room after the module's folder for "\" and the longest icon file name.
constexpr size_t kIconNameRoom = 16;

constexpr bool IconNamesFit() {
  for (const HandlerFacts& facts : kHandlerFacts) {
    size_t length = 0;
    while (facts.iconFile[length] != L'\0') ++length;
    if (length + 2 > kIconNameRoom) return false;
  }
  return true;
}
static_assert(IconNamesFit(), "an icon file name of the handler table does not fit the path buffer");

// Copies src with its terminator into dest of cchMax units. A text that does
// not fit is refused rather than handed out cut: a truncated path would name
// some other file.
HRESULT CopyIconPath(const wchar_t* src, LPWSTR dest, int cchMax) {
  int length = lstrlenW(src);
  if (length >= cchMax) {
    dest[0] = L'\0';
    return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
  }
  CopyMemory(dest, src, (length + 1) * sizeof(wchar_t));
  return S_OK;
}

}  // namespace

STDMETHODIMP IconOverlayBase::QueryInterface(REFIID riid, void** ppv) {
  return ReturnOnThrow(E_NOINTERFACE, [&] {
    LogMessage(L"IconOverlayBase::QueryInterface");
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IShellIconOverlayIdentifier))
      return E_NOINTERFACE;
    *ppv = static_cast<IShellIconOverlayIdentifier*>(this);
    AddRef();
    return S_OK;
  });
}

STDMETHODIMP_(ULONG) IconOverlayBase::AddRef() noexcept { return IncrementRef(); }

STDMETHODIMP_(ULONG) IconOverlayBase::Release() noexcept {
  long count = DecrementRef();
  if (count == 0) delete this;
  return count;
}

// Explorer's question, answered by the handler's decision. A query that
// cannot be answered is a "no", and one that may wait on a server is
// answered within a bound whatever the server does; the attributes tell an
// item that is a link. The Done handler logs only the item, the folder
// handlers the item and the answer.
STDMETHODIMP IconOverlayBase::IsMemberOf(LPCWSTR path, DWORD attributes) {
  return ReturnOnThrow(S_FALSE, [&] {
    const bool folder = m_facts.decision == DecisionKind::kFolder;
    LogMessage(folder ? L"ShellFolderOverlayIcon %s" : L"ShellDoneOverlayIcon %s", path != nullptr ? path : L"");
    const bool claimed = ClaimsWithinBound(m_facts, path, attributes);
    if (folder) LogMessage(claimed ? L"OK" : L"FALSE");
    return claimed ? S_OK : S_FALSE;
  });
}

STDMETHODIMP IconOverlayBase::GetOverlayInfo(LPWSTR iconFile, int cchMax, int* index,
                                             DWORD* flags) {
  return ReturnOnThrow(E_FAIL, [&] { return OverlayInfo(iconFile, cchMax, index, flags); });
}

HRESULT IconOverlayBase::OverlayInfo(LPWSTR iconFile, int cchMax, int* index, DWORD* flags) const {
  if (iconFile == nullptr || index == nullptr || flags == nullptr) return E_POINTER;
  if (cchMax < 1) return E_INVALIDARG;

  // Module folder + "\" + icon name; the module path is under MAX_PATH and
  // every name fits kIconNameRoom, so this buffer always holds the whole text.
  wchar_t iconPath[kModulePathChars + kIconNameRoom];
  const wchar_t* modulePath = ModulePath();
  // Empty when the module's own path was too long to keep: no icon to offer.
  if (modulePath[0] == L'\0') return E_FAIL;
  const wchar_t* lastSlash = wcsrchr(modulePath, L'\\');
  size_t folderLength = lastSlash ? size_t(lastSlash - modulePath) : wcslen(modulePath);
  CopyMemory(iconPath, modulePath, folderLength * sizeof(wchar_t));
  iconPath[folderLength] = L'\\';
  lstrcpyW(iconPath + folderLength + 1, m_facts.iconFile);

  // Asked on every call: an icon file installed or removed later counts.
  if (PathFileExistsW(iconPath)) {
    HRESULT hr = CopyIconPath(iconPath, iconFile, cchMax);
    if (FAILED(hr)) return hr;
    *flags = ISIOI_ICONFILE;
    return S_OK;
  }
  HRESULT hr = CopyIconPath(modulePath, iconFile, cchMax);
  if (FAILED(hr)) return hr;
  *index = m_facts.iconNumber;
  *flags = ISIOI_ICONFILE | ISIOI_ICONINDEX;
  return S_OK;
}

STDMETHODIMP IconOverlayBase::GetPriority(int* priority) noexcept {
  if (priority == nullptr) return E_POINTER;
  *priority = 0;
  return S_OK;
}

}  // namespace ssio
