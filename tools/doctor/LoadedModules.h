#pragma once
// Which running processes hold our module, from which file and of which
// version (EnumProcessModulesEx on every process this doctor may open), so
// "restart Explorer" is said from fact: a process that holds a module other
// than the one registered keeps drawing with the old one until it restarts.
#include <windows.h>

#include <string>
#include <vector>

namespace ssio::doctor {

struct LoadedModule {
  std::wstring process;  // explorer.exe
  DWORD processId = 0;
  std::wstring path;     // the module file the process loaded
  std::wstring version;  // its version resource
};

struct LoadedReport {
  std::vector<LoadedModule> loaded;
  bool explorerRunning = false;   // an explorer.exe process exists
  bool explorerReadable = false;  // and its modules could be listed
  size_t unreadable = 0;         // processes whose modules could not be listed
};

LoadedReport FindLoadedModules();

// Whether a loaded module is the registered one (same file, same version).
bool IsRegisteredModule(const LoadedModule& loaded, const std::wstring& registeredPath,
                        const std::wstring& registeredVersion);

}  // namespace ssio::doctor
