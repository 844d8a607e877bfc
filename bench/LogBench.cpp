// What the diagnostic log costs a host. Every line is written and flushed to
// disk at once, on purpose (nothing is lost when the host crashes), so the
// log dominates a query while it is on. In one run:
//   1. IsMemberOf of the built module, log on against log off;
//   2. QueryInterface of a handler (one line per call), on against off;
//   3. LogMessage of a decision's line, against the bare WriteFile and
//      FlushFileBuffers of the same bytes.
// The module's log goes to a scratch application-data folder: HKCU is
// redirected so that "User Shell Folders\AppData" names it.
#include <windows.h>
#include <shlobj.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

#include "log/DiagnosticLog.h"

namespace {

const GUID kRW = {0x581FFA02, 0xFC33, 0x0003, {0x04, 0x02, 0x95, 0x00, 0x3A, 0x5C, 0xDE, 0x89}};
const wchar_t kUserShellFolders[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
const wchar_t kSettingsKey[] = L"Software\\Veltaro\\Sync";

double NanosecondsPerCall(int calls, const std::function<void()>& call) {
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < calls; ++i) call();
  std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
  return elapsed.count() / calls;
}

void Report(const char* what, double measured, const char* reference, double base) {
  std::printf("%-44s %10.0f ns   %-34s %10.0f ns   ratio %7.1f\n", what, measured, reference, base,
              base > 0 ? measured / base : 0.0);
}

bool SetSwitch(HKEY user, DWORD value) {
  return RegSetKeyValueW(user, kSettingsKey, L"ShellExtLog", REG_DWORD, &value, sizeof value) == ERROR_SUCCESS;
}

void RemoveTree(const std::wstring& path) {
  WIN32_FIND_DATAW entry;
  HANDLE find = FindFirstFileW((path + L"\\*").c_str(), &entry);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      std::wstring name = entry.cFileName;
      if (name == L"." || name == L"..") continue;
      std::wstring full = path + L"\\" + name;
      if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        RemoveTree(full);
      else
        DeleteFileW(full.c_str());
    } while (FindNextFileW(find, &entry));
    FindClose(find);
  }
  RemoveDirectoryW(path.c_str());
}

}  // namespace

int main() {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  std::wstring appData = std::wstring(temp) + L"ssio-log-bench-" + std::to_wstring(GetCurrentProcessId());
  std::wstring scratchKey = L"Software\\SyncShellIconOverlayBench\\" + std::to_wstring(GetCurrentProcessId());
  CreateDirectoryW(appData.c_str(), nullptr);
  CreateDirectoryW((appData + L"\\Veltaro Sync").c_str(), nullptr);
  HKEY user = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, scratchKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &user, nullptr) !=
          ERROR_SUCCESS ||
      RegOverridePredefKey(HKEY_CURRENT_USER, user) != ERROR_SUCCESS) {
    std::printf("cannot redirect HKEY_CURRENT_USER\n");
    return 0;
  }
  RegSetKeyValueW(user, kUserShellFolders, L"AppData", REG_SZ, appData.c_str(),
                  static_cast<DWORD>((appData.size() + 1) * sizeof(wchar_t)));

  wchar_t modulePath[MAX_PATH];
  GetModuleFileNameW(nullptr, modulePath, MAX_PATH);
  std::wstring folder = modulePath;
  folder.resize(folder.find_last_of(L'\\'));
  HMODULE module = LoadLibraryW((folder + L"\\SyncShellIconOverlay.dll").c_str());
  using GetClassObjectFn = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
  auto getClassObject = module ? reinterpret_cast<GetClassObjectFn>(
                                     reinterpret_cast<void (*)()>(GetProcAddress(module, "DllGetClassObject")))
                               : nullptr;
  IClassFactory* factory = nullptr;
  IShellIconOverlayIdentifier* handler = nullptr;
  if (getClassObject == nullptr || FAILED(getClassObject(kRW, IID_IClassFactory, reinterpret_cast<void**>(&factory))) ||
      FAILED(factory->CreateInstance(nullptr, IID_IShellIconOverlayIdentifier, reinterpret_cast<void**>(&handler)))) {
    std::printf("cannot load SyncShellIconOverlay.dll next to the benchmark\n");
    return 0;
  }
  // Any change of the object count makes the module re-read the switch.
  auto refresh = [&] {
    IUnknown* unknown = nullptr;
    if (SUCCEEDED(factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&unknown))))
      unknown->Release();
  };

  const std::wstring item = appData;  // an ordinary folder: not a sync folder root
  auto isMemberOf = [&] { handler->IsMemberOf(item.c_str(), FILE_ATTRIBUTE_DIRECTORY); };
  auto queryInterface = [&] {
    IUnknown* unknown = nullptr;
    if (SUCCEEDED(handler->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)))) unknown->Release();
  };

  constexpr int kLoggedCalls = 2000;
  constexpr int kQuietCalls = 20000;
  std::printf("diagnostic log, per call (every line written and flushed)\n");

  SetSwitch(user, 1);
  refresh();
  double memberOn = NanosecondsPerCall(kLoggedCalls, isMemberOf);
  double queryOn = NanosecondsPerCall(kLoggedCalls, queryInterface);
  SetSwitch(user, 0);
  refresh();
  double memberOff = NanosecondsPerCall(kQuietCalls, isMemberOf);
  double queryOff = NanosecondsPerCall(kQuietCalls, queryInterface);
  Report("IsMemberOf, log on", memberOn, "IsMemberOf, log off", memberOff);
  Report("QueryInterface (one line), log on", queryOn, "QueryInterface, log off", queryOff);

  handler->Release();
  factory->Release();
  FreeLibrary(module);

  // This program's own log, in the same folder.
  SetSwitch(user, 1);
  ssio::EnsureLogCreated();
  const std::wstring path = L"C:\\Users\\someone\\Veltaro Sync\\Projects\\report.docx";
  double lineCost = NanosecondsPerCall(kLoggedCalls, [&] { ssio::LogMessage(L"ShellFolderOverlayIcon %s", path.c_str()); });
  ssio::DestroyLog();

  // The bare system calls of one line: the same bytes, appended and flushed.
  std::wstring line = L"2024-05-06 13:05:09 (log_bench.exe:4242) ShellFolderOverlayIcon " + path + L"\r\n";
  HANDLE bare = CreateFileW((appData + L"\\bare.log").c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  double bareCost = NanosecondsPerCall(kLoggedCalls, [&] {
    DWORD written = 0;
    WriteFile(bare, line.data(), static_cast<DWORD>(line.size() * sizeof(wchar_t)), &written, nullptr);
    FlushFileBuffers(bare);
  });
  CloseHandle(bare);
  Report("LogMessage(\"ShellFolderOverlayIcon %s\")", lineCost, "WriteFile + FlushFileBuffers", bareCost);

  RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
  RegCloseKey(user);
  RegDeleteTreeW(HKEY_CURRENT_USER, scratchKey.c_str());
  RemoveTree(appData);
  return 0;
}
