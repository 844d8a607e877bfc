/*
 * Walks a snapshot of the running processes, lists the modules of each one it can open, and
 * records those whose file name is one of ours. Processes that cannot be opened or listed are
 * counted, so an empty result can be told from an incomplete one.
 */
#include "doctor/LoadedModules.h"

#include <psapi.h>
#include <tlhelp32.h>

#include "doctor/FileVersion.h"
#include "win/UniqueHandle.h"

namespace ssio::doctor {
namespace {

// Compares ordinally without regard to case, so the result does not depend on the user's locale.
bool SameText(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), int(a.size()), b.c_str(), int(b.size()), TRUE) == CSTR_EQUAL;
}

std::wstring FileName(const std::wstring& path) {
  size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// Our module under its installed names: the registered one and the
// replacement the setup program writes beside a module in use.
bool IsOurModuleName(const std::wstring& name) {
  return SameText(name, L"SyncShellIconOverlay.dll") || SameText(name, L"SyncShellIconOverlay_new.dll");
}

}  // namespace

LoadedReport FindLoadedModules() {
  LoadedReport report;
  UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return report;
  PROCESSENTRY32W entry = {};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot.Get(), &entry); more; more = Process32NextW(snapshot.Get(), &entry)) {
    // Leaves out the idle process, whose id is 0, and the doctor itself.
    if (entry.th32ProcessID == 0 || entry.th32ProcessID == GetCurrentProcessId()) continue;
    std::wstring name = entry.szExeFile;
    if (SameText(name, L"explorer.exe")) report.explorerRunning = true;
    UniqueHandle process(OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, entry.th32ProcessID));
    if (!process) {
      ++report.unreadable;
      continue;
    }
    // A module list can change between the two calls: ask with room to spare.
    std::vector<HMODULE> modules(256);
    DWORD needed = 0;
    bool listed = false;
    for (int attempt = 0; attempt < 3 && !listed; ++attempt) {
      if (!EnumProcessModulesEx(process.Get(), modules.data(), DWORD(modules.size() * sizeof(HMODULE)), &needed,
                                LIST_MODULES_ALL))
        break;
      // needed must be compared before the resize, while the vector still has the size the call
      // was given. With 8-byte handles, 300 modules need 2400 bytes against 2048 offered; the
      // vector grows to 364 entries and the second attempt fits. After three lists that do not
      // fit, the process counts as unreadable.
      listed = needed <= modules.size() * sizeof(HMODULE);
      modules.resize(needed / sizeof(HMODULE) + 64);
    }
    if (!listed) {
      ++report.unreadable;
      continue;
    }
    // Cuts off the spare entries, which hold no module of this list.
    modules.resize(needed / sizeof(HMODULE));
    if (SameText(name, L"explorer.exe")) report.explorerReadable = true;
    for (HMODULE module : modules) {
      wchar_t path[MAX_PATH * 2] = {};
      DWORD length = GetModuleFileNameExW(process.Get(), module, path, MAX_PATH * 2);
      if (length == 0 || !IsOurModuleName(FileName(path))) continue;
      report.loaded.push_back({name, entry.th32ProcessID, path, FileVersionText(path)});
    }
  }
  return report;
}

bool IsRegisteredModule(const LoadedModule& loaded, const std::wstring& registeredPath,
                        const std::wstring& registeredVersion) {
  // The path is compared without regard to case, the version text exactly.
  return SameText(loaded.path, registeredPath) && loaded.version == registeredVersion;
}

}  // namespace ssio::doctor
