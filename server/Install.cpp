#include "server/Install.h"

#include <cwchar>

#include "log/SettingsRoot.h"
#include "server/Registration.h"

namespace ssio {

HRESULT Install(BOOL install, const wchar_t* commandLine) {
  // Exactly "S": an installer running for all users keeps the log switch
  // under HKEY_LOCAL_MACHINE.
  if (commandLine != nullptr && std::wcscmp(commandLine, L"S") == 0) SetSettingsRoot(HKEY_LOCAL_MACHINE);
  if (!install) {
    RemoveRegistration();
    return S_OK;
  }
  return InstallRegistration();
}

}  // namespace ssio
