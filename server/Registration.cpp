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
const wchar_t kServerKey[] = L"Software\\Classes\\CLSID\\%s\\InprocServer32";

// The four values of one handler, in the order they are written.
enum class Data { kOverlayName, kModulePath, kApartment, kClassIdText };
struct HandlerValue {
  const wchar_t* keyFormat;  // one "%s" for the class identifier; null: the overlay key
  const wchar_t* valueName;  // null: the key's default value
  Data data;
};
constexpr HandlerValue kHandlerValues[] = {
    {kClassKey, nullptr, Data::kOverlayName},
    {kServerKey, nullptr, Data::kModulePath},
    {kServerKey, L"ThreadingModel", Data::kApartment},
    {nullptr, nullptr, Data::kClassIdText},
};

const wchar_t* DataOf(Data data, const HandlerNames& names, const wchar_t* modulePath) {
  switch (data) {
    case Data::kOverlayName: return names.overlayName;
    case Data::kModulePath: return modulePath;
    case Data::kApartment: return L"Apartment";
    case Data::kClassIdText: return names.classIdText;
  }
  return L"";
}

// Creates the key and sets the value; false only when the key cannot be
// created. A value that cannot be set does not stop the installation.
bool WriteValue(const wchar_t* subkey, const wchar_t* valueName, const wchar_t* data) {
  RegistryKey key;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, subkey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr,
                      key.Put(), nullptr) != ERROR_SUCCESS) {
    key.Abandon();  // a failed create hands out no key to close
    return false;
  }
  RegSetValueExW(key.Get(), valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(data),
                 DWORD((wcslen(data) + 1) * sizeof(wchar_t)));
  return true;
}

bool WriteHandler(const HandlerNames& names, const wchar_t* modulePath) {
  for (const HandlerValue& value : kHandlerValues) {
    std::wstring subkey =
        value.keyFormat != nullptr ? FormatWide(value.keyFormat, names.classIdText) : names.overlayKey;
    if (!WriteValue(subkey.c_str(), value.valueName, DataOf(value.data, names, modulePath))) return false;
  }
  return true;
}

void NotifyShell() { SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr); }

void RemoveHandlerKeys(const HandlerNames& handler) {
  // RegDeleteKeyW removes only keys without subkeys: InprocServer32 first.
  RegDeleteKeyW(HKEY_LOCAL_MACHINE, handler.overlayKey);
  RegDeleteKeyW(HKEY_LOCAL_MACHINE, FormatWide(kServerKey, handler.classIdText).c_str());
  RegDeleteKeyW(HKEY_LOCAL_MACHINE, FormatWide(kClassKey, handler.classIdText).c_str());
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
bool InstallRegistration() {
  wchar_t modulePath[kModulePathChars] = {};
  wchar_t registered[kModulePathChars] = {};
  GetModuleFileNameW(ModuleInstance(), modulePath, kModulePathChars);
  modulePath[kModulePathChars - 1] = L'\0';
  RegisteredModulePath(modulePath, registered, kModulePathChars);

  RemoveRegistration();
  for (const HandlerFacts& facts : kHandlerFacts) {
    if (!WriteHandler(Names().Of(facts.handler), registered)) return false;
  }
  NotifyShell();
  return true;
}

}  // namespace ssio
