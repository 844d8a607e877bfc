#include "server/Registration.h"

#include <shlobj.h>

#include <string>

#include "log/RegistryKey.h"
#include "overlay/ModuleState.h"
#include "server/ModuleNames.h"
#include "text/strfmt.h"

namespace ssio {
namespace {

// One registry value to write. The subkey may hold one "%s", filled with
// formatArgument when that is not empty. A null root ends the table.
struct RegistrationEntry {
  HKEY root;
  std::wstring subkey;
  std::wstring valueName;  // empty: the key's default value
  DWORD type;
  std::wstring formatArgument;
  std::wstring data;
};

const wchar_t kClassKey[] = L"Software\\Classes\\CLSID\\%s";
const wchar_t kServerKey[] = L"Software\\Classes\\CLSID\\%s\\InprocServer32";

void AddHandlerEntries(RegistrationEntry*& next, const HandlerNames& handler,
                       const std::wstring& modulePath) {
  const std::wstring clsid = handler.classIdText;
  *next++ = {HKEY_LOCAL_MACHINE, kClassKey, L"", REG_SZ, clsid, handler.overlayName};
  *next++ = {HKEY_LOCAL_MACHINE, kServerKey, L"", REG_SZ, clsid, modulePath};
  *next++ = {HKEY_LOCAL_MACHINE, kServerKey, L"ThreadingModel", REG_SZ, clsid, L"Apartment"};
  *next++ = {HKEY_LOCAL_MACHINE, handler.overlayKey, L"", REG_SZ, L"", clsid};
}

// Built at the first installation in the process and reused afterwards.
constexpr int kEntryCount = 12;
RegistrationEntry* g_table = nullptr;
INIT_ONCE g_tableOnce = INIT_ONCE_STATIC_INIT;

BOOL CALLBACK BuildTable(PINIT_ONCE, PVOID, PVOID*) {
  static RegistrationEntry table[kEntryCount + 1];
  wchar_t modulePath[kModulePathChars] = {};
  wchar_t registered[kModulePathChars] = {};
  GetModuleFileNameW(ModuleInstance(), modulePath, kModulePathChars);
  modulePath[kModulePathChars - 1] = L'\0';
  RegisteredModulePath(modulePath, registered, kModulePathChars);

  RegistrationEntry* next = table;
  AddHandlerEntries(next, Names().readWrite, registered);
  AddHandlerEntries(next, Names().readOnly, registered);
  AddHandlerEntries(next, Names().done, registered);
  *next = {nullptr, L"", L"", 0, L"", L""};
  g_table = table;
  return TRUE;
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
  RemoveHandlerKeys(Names().readWrite);
  RemoveHandlerKeys(Names().readOnly);
  RemoveHandlerKeys(Names().done);
  NotifyShell();
}

// No registry view flag: each build registers in its own process's view, so
// the x86 module serves 32-bit hosts and the x64 module 64-bit Explorer.
bool InstallRegistration() {
  InitOnceExecuteOnce(&g_tableOnce, BuildTable, nullptr, nullptr);
  RemoveRegistration();
  for (const RegistrationEntry* entry = g_table; entry->root != nullptr; ++entry) {
    std::wstring subkey = entry->formatArgument.empty()
                              ? entry->subkey
                              : FormatWide(entry->subkey.c_str(), entry->formatArgument.c_str());
    RegistryKey key;
    if (RegCreateKeyExW(entry->root, subkey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                        nullptr, key.Receive(), nullptr) != ERROR_SUCCESS)
      return false;
    // A value that cannot be set does not stop the installation.
    RegSetValueExW(key.Get(), entry->valueName.empty() ? nullptr : entry->valueName.c_str(), 0, entry->type,
                   reinterpret_cast<const BYTE*>(entry->data.c_str()),
                   DWORD((entry->data.size() + 1) * sizeof(wchar_t)));
  }
  NotifyShell();
  return true;
}

}  // namespace ssio
