#include "server/Registration.h"

#include <shlobj.h>

#include <cwchar>
#include <string>

#include "win/RegistryKey.h"
#include "overlay/HandlerFacts.h"
#include "server/ModuleState.h"
#include "server/ModuleNames.h"
#include "text/strfmt.h"

namespace ssio {
namespace {

const wchar_t kClassKey[] = L"Software\\Classes\\CLSID\\%s";

std::wstring ClassKey(const HandlerNames& names) { return FormatWide(kClassKey, names.classIdText); }
std::wstring ServerKey(const HandlerNames& names) {
  return FormatWide(L"%s\\%s", ClassKey(names).c_str(), kInprocServerKey);
}

// The four values of one handler, in the order they are written.
enum class Key { kClass, kServer, kOverlay };
enum class Data { kOverlayName, kModulePath, kApartment, kClassIdText };
struct HandlerValue {
  Key key;
  const wchar_t* valueName;  // null: the key's default value
  Data data;
};
constexpr HandlerValue kHandlerValues[] = {
    {Key::kClass, nullptr, Data::kOverlayName},
    {Key::kServer, nullptr, Data::kModulePath},
    {Key::kServer, L"ThreadingModel", Data::kApartment},
    {Key::kOverlay, nullptr, Data::kClassIdText},
};

std::wstring KeyOf(Key key, const HandlerNames& names) {
  switch (key) {
    case Key::kClass: return ClassKey(names);
    case Key::kServer: return ServerKey(names);
    case Key::kOverlay: return names.overlayKey;
  }
  return L"";
}

const wchar_t* DataOf(Data data, const HandlerNames& names, const wchar_t* modulePath) {
  switch (data) {
    case Data::kOverlayName: return names.overlayName;
    case Data::kModulePath: return modulePath;
    case Data::kApartment: return L"Apartment";
    case Data::kClassIdText: return names.classIdText;
  }
  return L"";
}

// Creates the key and sets the value. A key that cannot be created stops
// the installation with E_FAIL, as installers have always seen it; a value
// that cannot be set stops it too, with the reason: an installation that
// reported success without its values would leave Explorer without them.
HRESULT WriteValue(const wchar_t* subkey, const wchar_t* valueName, const wchar_t* data) {
  RegistryKey key;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, subkey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr,
                      key.Put(), nullptr) != ERROR_SUCCESS) {
    key.Abandon();  // a failed create hands out no key to close
    return E_FAIL;
  }
  LSTATUS status = RegSetValueExW(key.Get(), valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(data),
                                  DWORD((wcslen(data) + 1) * sizeof(wchar_t)));
  return status == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(status);
}

HRESULT WriteHandler(const HandlerNames& names, const wchar_t* modulePath) {
  for (const HandlerValue& value : kHandlerValues) {
    std::wstring subkey = KeyOf(value.key, names);
    HRESULT hr = WriteValue(subkey.c_str(), value.valueName, DataOf(value.data, names, modulePath));
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

void NotifyShell() { SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr); }

void RemoveHandlerKeys(const HandlerNames& handler) {
  // RegDeleteKeyW removes only keys without subkeys: InprocServer32 first.
  RegDeleteKeyW(HKEY_LOCAL_MACHINE, handler.overlayKey);
  RegDeleteKeyW(HKEY_LOCAL_MACHINE, ServerKey(handler).c_str());
  RegDeleteKeyW(HKEY_LOCAL_MACHINE, ClassKey(handler).c_str());
}

}  // namespace

void RegisteredModulePath(const wchar_t* modulePath, wchar_t* out, size_t outChars) {
  lstrcpynW(out, modulePath, int(outChars));
  const wchar_t kStaged[] = L"_new.dll";
  const size_t stagedLength = 8;
  size_t length = wcslen(out);
  if (length > stagedLength && wcscmp(out + length - stagedLength, kStaged) == 0)
    lstrcpyW(out + length - stagedLength, L".dll");
}

void RemoveRegistration() {
  for (const HandlerFacts& facts : kHandlerFacts) RemoveHandlerKeys(Names().Of(facts.handler));
  NotifyShell();
}

// No registry view flag: each build registers in its own process's view, so
// the x86 module serves 32-bit hosts and the x64 module 64-bit Explorer.
HRESULT InstallRegistration() {
  wchar_t modulePath[kModulePathChars] = {};
  wchar_t registered[kModulePathChars] = {};
  // A name that does not fit comes back cut: registered, it would send
  // Explorer to another file. Nothing is changed then.
  const DWORD length = GetModuleFileNameW(ModuleInstance(), modulePath, kModulePathChars);
  if (length == 0) return HRESULT_FROM_WIN32(GetLastError());
  if (length >= DWORD(kModulePathChars)) return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
  RegisteredModulePath(modulePath, registered, kModulePathChars);

  RemoveRegistration();
  for (const HandlerFacts& facts : kHandlerFacts) {
    HRESULT hr = WriteHandler(Names().Of(facts.handler), registered);
    if (FAILED(hr)) return hr;
  }
  NotifyShell();
  return S_OK;
}

}  // namespace ssio
