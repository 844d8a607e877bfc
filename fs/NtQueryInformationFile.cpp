/*
 * Takes the ntdll already mapped into the process, and loads it by name only when that lookup
 * fails.
 */
#include "fs/NtQueryInformationFile.h"

namespace ssio {

NtQueryInformationFileFn ResolveNtQueryInformationFile() {
  HMODULE ntdll = GetModuleHandleA("ntdll");
  if (ntdll == nullptr) ntdll = LoadLibraryA("ntdll");
  if (ntdll == nullptr) return nullptr;
  return reinterpret_cast<NtQueryInformationFileFn>(
      reinterpret_cast<void*>(GetProcAddress(ntdll, "NtQueryInformationFile")));
}

}  // namespace ssio
