#pragma once
// What an installer does through DllInstall: the class keys, the in-process
// server keys and Explorer's overlay identifier keys under
// HKEY_LOCAL_MACHINE.
#include <windows.h>

namespace ssio {

// Removes our keys, then writes them all again. Fails, changing nothing,
// when the module's path is MAX_PATH units or longer
// (ERROR_FILENAME_EXCED_RANGE); stops with E_FAIL at a key that cannot be
// created and with the error of a value that cannot be set (what was
// written before stays written).
HRESULT InstallRegistration();
// Removes our keys; what is missing or cannot be removed is passed over.
void RemoveRegistration();

// The module path to register: Name_new.dll registers as Name.dll, so an
// update staged beside the running module points at its final name.
void RegisteredModulePath(const wchar_t* modulePath, wchar_t* out, size_t outChars);

}  // namespace ssio
