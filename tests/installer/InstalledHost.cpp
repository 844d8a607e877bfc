// Plays Explorer for the installer tests: finds our overlay identifiers in
// the registry (the view of its own bitness), creates each handler through
// CoCreateInstance, asks for its icon and priority, and names the module
// file the process loaded with that file's version resource (the version
// export answers a constant, so the resource is what tells builds apart).
//   installed-host            one round, then exit
//   installed-host --hold     one round, then keep the handlers, and with
//                             them the module, until stdin ends or says
//                             "quit"; each other line asks every handler
//                             again and answers with one round
// Exits 0 when every handler answered S_OK, else 1.
#include <windows.h>
#include <shlobj.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "win/RegistryKey.h"

namespace {

const wchar_t kIdentifiers[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\ShellIconOverlayIdentifiers";
const wchar_t kOurPrefix[] = L"!Veltaro Sync ";
const wchar_t kModuleName[] = L"SyncShellIconOverlay.dll";

struct Handler {
  std::wstring name;
  std::wstring clsidText;
  IShellIconOverlayIdentifier* object = nullptr;
};

std::vector<Handler> RegisteredHandlers() {
  std::vector<Handler> handlers;
  ssio::RegistryKey identifiers = ssio::OpenKeyForRead(HKEY_LOCAL_MACHINE, kIdentifiers);
  if (!identifiers) return handlers;
  for (DWORD i = 0;; ++i) {
    wchar_t name[256];
    DWORD length = 256;
    if (RegEnumKeyExW(identifiers.Get(), i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
      break;
    if (wcsncmp(name, kOurPrefix, wcslen(kOurPrefix)) != 0) continue;
    wchar_t clsid[64] = {};
    DWORD size = sizeof clsid - sizeof(wchar_t);
    if (RegGetValueW(identifiers.Get(), name, nullptr, RRF_RT_REG_SZ, nullptr, clsid, &size) != ERROR_SUCCESS)
      continue;
    handlers.push_back({name, clsid, nullptr});
  }
  return handlers;
}

std::wstring VersionOf(const wchar_t* path) {
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeW(path, &ignored);
  if (size == 0) return L"none";
  std::vector<BYTE> block(size);
  VS_FIXEDFILEINFO* info = nullptr;
  UINT infoSize = 0;
  if (!GetFileVersionInfoW(path, 0, size, block.data()) ||
      !VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&info), &infoSize) || !info)
    return L"none";
  wchar_t text[64];
  swprintf(text, 64, L"%u.%u.%u.%u", HIWORD(info->dwFileVersionMS), LOWORD(info->dwFileVersionMS),
           HIWORD(info->dwFileVersionLS), LOWORD(info->dwFileVersionLS));
  return text;
}

// One line per handler, then the loaded module; true when all answered.
bool Round(std::vector<Handler>& handlers) {
  bool ok = !handlers.empty();
  for (Handler& handler : handlers) {
    if (!handler.object) {
      CLSID clsid;
      HRESULT hr = CLSIDFromString(handler.clsidText.c_str(), &clsid);
      if (SUCCEEDED(hr))
        hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IShellIconOverlayIdentifier,
                              reinterpret_cast<void**>(&handler.object));
      if (FAILED(hr)) {
        wprintf(L"handler %ls %ls CoCreateInstance 0x%08lX\n", handler.name.c_str(), handler.clsidText.c_str(),
                static_cast<unsigned long>(hr));
        ok = false;
        continue;
      }
    }
    wchar_t icon[MAX_PATH] = {};
    int index = -1;
    DWORD flags = 0;
    int priority = -1;
    HRESULT info = handler.object->GetOverlayInfo(icon, MAX_PATH, &index, &flags);
    HRESULT prio = handler.object->GetPriority(&priority);
    wprintf(L"handler %ls %ls icon %ls flags %lu priority %d\n", handler.name.c_str(), handler.clsidText.c_str(),
            icon, static_cast<unsigned long>(flags), priority);
    ok = ok && info == S_OK && prio == S_OK;
  }
  wchar_t path[MAX_PATH] = L"none";
  HMODULE module = GetModuleHandleW(kModuleName);
  if (module) GetModuleFileNameW(module, path, MAX_PATH);
  wprintf(L"module %ls version %ls\n", path, module ? VersionOf(path).c_str() : L"none");
  wprintf(L"round %ls\n", ok ? L"ok" : L"failed");
  fflush(stdout);
  return ok;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  bool hold = argc > 1 && wcscmp(argv[1], L"--hold") == 0;
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
  std::vector<Handler> handlers = RegisteredHandlers();
  bool ok = Round(handlers);
  if (hold) {
    char line[64];
    while (fgets(line, sizeof line, stdin) && strncmp(line, "quit", 4) != 0) ok = Round(handlers) && ok;
  }
  for (Handler& handler : handlers)
    if (handler.object) handler.object->Release();
  CoUninitialize();
  return ok ? 0 : 1;
}
