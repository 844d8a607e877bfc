#include "server/Install.h"

#include <cwchar>
#include <new>

#include "log/SettingsRoot.h"
#include "server/Registration.h"

namespace ssio {

HRESULT Install(BOOL install, const wchar_t* commandLine) {
  try {
    // Exactly "S": an installer running for all users keeps the log switch
    // under HKEY_LOCAL_MACHINE.
    if (commandLine != nullptr && std::wcscmp(commandLine, L"S") == 0) SetSettingsRoot(HKEY_LOCAL_MACHINE);
    if (!install) {
      RemoveRegistration();
      return S_OK;
    }
    return InstallRegistration() ? S_OK : E_FAIL;
  } catch (const std::bad_alloc&) {
    // Nothing may cross the export: the installer sees a plain failure.
    return E_OUTOFMEMORY;
  }
}

}  // namespace ssio
