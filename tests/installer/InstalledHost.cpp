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
//   installed-host --run PROGRAM [ARGS...]   runs it, waits, prints
//                             "exit N" with the full 32-bit exit code (a
//                             Unix parent of Wine sees only its low byte)
//   installed-host --run-line LINE            the same with LINE as the whole
//                             command line, quotes and all, as a script wrote it
//   installed-host --run-registered VALUE [ARGS...]  runs the command line
//                             that the uninstall entry holds in VALUE (with
//                             ARGS appended, as a deployment script may), as
//                             a deployment tool would, and prints "exit N"
//   installed-host --click-through PROGRAM [ARGS...]
//                             runs an interactive setup or uninstaller as a
//                             user would: presses each page's default button,
//                             prints "asked: TEXT" for each question and
//                             answers No, then "exit N"
//   installed-host --dacl PATH                prints the folder's DACL as SDDL
//   installed-host --owner PATH               prints the owner's SID
//   installed-host --short PATH               prints its short (8.3) form
//   installed-host --native-machine           prints the machine Windows runs
//                             on, as IsWow64Process2 names it (0x8664, 0xAA64)
//   installed-host --set-dacl PATH SDDL       sets it (protected when SDDL says P)
//   installed-host --lock PATH                holds PATH open (read, others may
//                             only read) until stdin ends; prints "locked"
// Exits 0 when every handler answered S_OK, else 1.
#include <windows.h>
#include <sddl.h>
#include <shlobj.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "win/RegistryKey.h"
#include "win/UniqueHandle.h"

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

const wchar_t kUninstallKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Veltaro Sync Shell Icon Overlays";

int RunAndReport(std::wstring command) {
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
    wprintf(L"CreateProcess error %lu\n", GetLastError());
    return 2;
  }
  ssio::UniqueHandle thread(process.hThread);
  ssio::UniqueHandle child(process.hProcess);
  WaitForSingleObject(child.Get(), INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(child.Get(), &code);
  wprintf(L"exit %lu\n", static_cast<unsigned long>(code));
  return 0;
}

struct SetupWindows {
  DWORD processId;
  std::vector<HWND> dialogs;
};

BOOL CALLBACK CollectDialog(HWND window, LPARAM context) {
  auto* found = reinterpret_cast<SetupWindows*>(context);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  wchar_t windowClass[32] = {};
  GetClassNameW(window, windowClass, 32);
  if (owner == found->processId && IsWindowVisible(window) && wcscmp(windowClass, L"#32770") == 0)
    found->dialogs.push_back(window);
  return TRUE;
}

// A message box has its text in the static control 0xFFFF and a No button;
// every other dialog of the setup is its main window, whose button 1 moves
// on (Install, Uninstall, Close) once it is enabled.
int ClickThrough(std::wstring command) {
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    wprintf(L"CreateProcess error %lu\n", GetLastError());
    return 2;
  }
  ssio::UniqueHandle thread(process.hThread);
  ssio::UniqueHandle child(process.hProcess);
  std::vector<std::wstring> asked;
  for (int round = 0; WaitForSingleObject(child.Get(), 200) == WAIT_TIMEOUT; ++round) {
    if (round == 300) {
      wprintf(L"timeout: no way on after 60 s\n");
      TerminateProcess(child.Get(), 1);
      break;
    }
    SetupWindows found = {process.dwProcessId, {}};
    EnumWindows(CollectDialog, reinterpret_cast<LPARAM>(&found));
    for (HWND dialog : found.dialogs) {
      wchar_t text[1024] = {};
      if (GetDlgItem(dialog, IDNO) && GetDlgItemTextW(dialog, 0xFFFF, text, 1024) > 0) {
        if (asked.empty() || asked.back() != text) {
          asked.push_back(text);
          std::wstring line = text;
          for (wchar_t& c : line)
            if (c == L'\r' || c == L'\n') c = L' ';
          wprintf(L"asked: %ls\n", line.c_str());
          fflush(stdout);
        }
        PostMessageW(dialog, WM_COMMAND, IDNO, 0);
        continue;
      }
      HWND next = GetDlgItem(dialog, IDOK);
      if (next && IsWindowEnabled(next)) PostMessageW(dialog, WM_COMMAND, IDOK, 0);
    }
  }
  DWORD code = 0;
  GetExitCodeProcess(child.Get(), &code);
  wprintf(L"exit %lu\n", static_cast<unsigned long>(code));
  return 0;
}

// The command line after "--run", as this process received it.
int RunTail() {
  const wchar_t* tail = wcsstr(GetCommandLineW(), L"--run ");
  return tail ? RunAndReport(tail + 6) : 2;
}

int RunRegistered(int argc, wchar_t** argv) {
  wchar_t command[2048] = {};
  DWORD size = sizeof command - sizeof(wchar_t);
  if (RegGetValueW(HKEY_LOCAL_MACHINE, kUninstallKey, argv[2], RRF_RT_REG_SZ, nullptr, command, &size) !=
      ERROR_SUCCESS) {
    wprintf(L"no %ls in the uninstall entry\n", argv[2]);
    return 2;
  }
  std::wstring line = command;
  for (int i = 3; i < argc; ++i) line += std::wstring(L" ") + argv[i];
  return RunAndReport(line);
}

int PrintNativeMachine() {
  using IsWow64Process2Function = BOOL(WINAPI*)(HANDLE, USHORT*, USHORT*);
  auto query = reinterpret_cast<IsWow64Process2Function>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "IsWow64Process2")));
  USHORT process = 0, native = 0;
  if (!query || !query(GetCurrentProcess(), &process, &native)) {
    wprintf(L"unknown\n");
    return 1;
  }
  wprintf(L"0x%04X\n", native);
  return 0;
}

int PrintDacl(const wchar_t* path) {
  DWORD size = 0;
  const SECURITY_INFORMATION what = DACL_SECURITY_INFORMATION;
  GetFileSecurityW(path, what, nullptr, 0, &size);
  std::vector<BYTE> descriptor(size ? size : 1);
  if (!GetFileSecurityW(path, what, descriptor.data(), size, &size)) {
    wprintf(L"GetFileSecurity error %lu\n", GetLastError());
    return 1;
  }
  wchar_t* text = nullptr;
  if (!ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor.data(), SDDL_REVISION_1, what, &text,
                                                            nullptr)) {
    wprintf(L"ConvertSecurityDescriptorToStringSecurityDescriptor error %lu\n", GetLastError());
    return 1;
  }
  wprintf(L"%ls\n", text);
  LocalFree(text);
  return 0;
}

int PrintOwner(const wchar_t* path) {
  DWORD size = 0;
  GetFileSecurityW(path, OWNER_SECURITY_INFORMATION, nullptr, 0, &size);
  std::vector<BYTE> descriptor(size ? size : 1);
  PSID owner = nullptr;
  BOOL defaulted = FALSE;
  wchar_t* text = nullptr;
  if (!GetFileSecurityW(path, OWNER_SECURITY_INFORMATION, descriptor.data(), size, &size) ||
      !GetSecurityDescriptorOwner(descriptor.data(), &owner, &defaulted) || !owner ||
      !ConvertSidToStringSidW(owner, &text)) {
    wprintf(L"error %lu\n", GetLastError());
    return 1;
  }
  wprintf(L"%ls\n", text);
  LocalFree(text);
  return 0;
}

int PrintShort(const wchar_t* path) {
  wchar_t shortPath[MAX_PATH] = {};
  if (!GetShortPathNameW(path, shortPath, MAX_PATH)) {
    wprintf(L"error %lu\n", GetLastError());
    return 1;
  }
  wprintf(L"%ls\n", shortPath);
  return 0;
}

int SetDacl(const wchar_t* path, const wchar_t* sddl) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor, nullptr)) return 1;
  BOOL ok = SetFileSecurityW(path, DACL_SECURITY_INFORMATION, descriptor);
  LocalFree(descriptor);
  return ok ? 0 : 1;
}

int Lock(const wchar_t* path) {
  ssio::UniqueHandle file(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!file) {
    wprintf(L"CreateFile error %lu\n", GetLastError());
    return 1;
  }
  wprintf(L"locked\n");
  fflush(stdout);
  char line[64];
  while (fgets(line, sizeof line, stdin)) {
  }
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc > 2 && wcscmp(argv[1], L"--run") == 0) return RunTail();
  if (argc == 3 && wcscmp(argv[1], L"--run-line") == 0) return RunAndReport(argv[2]);
  if (argc >= 3 && wcscmp(argv[1], L"--run-registered") == 0) return RunRegistered(argc, argv);
  if (argc == 2 && wcscmp(argv[1], L"--native-machine") == 0) return PrintNativeMachine();
  if (argc > 2 && wcscmp(argv[1], L"--click-through") == 0) {
    const wchar_t* tail = wcsstr(GetCommandLineW(), L"--click-through ");
    return tail ? ClickThrough(tail + 16) : 2;
  }
  if (argc == 3 && wcscmp(argv[1], L"--dacl") == 0) return PrintDacl(argv[2]);
  if (argc == 3 && wcscmp(argv[1], L"--owner") == 0) return PrintOwner(argv[2]);
  if (argc == 3 && wcscmp(argv[1], L"--short") == 0) return PrintShort(argv[2]);
  if (argc == 4 && wcscmp(argv[1], L"--set-dacl") == 0) return SetDacl(argv[2], argv[3]);
  if (argc == 3 && wcscmp(argv[1], L"--lock") == 0) return Lock(argv[2]);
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
