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
#include <memory>
#include <string>

#include "log/SettingsRoot.h"
#include "log/DiagnosticLog.h"
#include "support/ModuleUnderTest.h"
#include "support/RedirectedHive.h"
#include "support/ScratchDir.h"

namespace {

using namespace ssio::test;
using ssio::kSettingsKey;

const wchar_t kUserShellFolders[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";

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

bool SetSwitch(HKEY user, DWORD value) { return SetDword(user, kSettingsKey, L"ShellExtLog", value); }

}  // namespace

int main() {
  ScratchDir scratch(L"ssio-log-bench");
  const std::wstring& appData = scratch.Path();
  MakeDir(appData + L"\\Veltaro Sync");
  RedirectedHive currentUser(HKEY_CURRENT_USER);
  if (!currentUser.Ok()) {
    std::printf("cannot redirect HKEY_CURRENT_USER\n");
    return 0;
  }
  HKEY user = currentUser.Scratch();
  SetString(user, kUserShellFolders, L"AppData", appData);

  auto module = std::make_unique<ModuleUnderTest>();
  ComRef<IClassFactory> factory = module->Factory(kRWClsid);
  ComRef<IShellIconOverlayIdentifier> handler;
  if (!factory || FAILED(factory->CreateInstance(nullptr, IID_IShellIconOverlayIdentifier, handler.Out()))) {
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

  handler.Reset();
  factory.Reset();
  module.reset();

  // This program's own log, in the same folder.
  SetSwitch(user, 1);
  ssio::EnsureLogCreated();
  const std::wstring path = L"C:\\Users\\someone\\Veltaro Sync\\Projects\\report.docx";
  double lineCost = NanosecondsPerCall(kLoggedCalls, [&] { ssio::LogMessage(L"ShellFolderOverlayIcon %s", path.c_str()); });
  ssio::DestroyLog();

  // The bare system calls of one line: the same bytes, appended and flushed.
  std::wstring line = L"2024-05-06 13:05:09 (log-bench.exe:4242) ShellFolderOverlayIcon " + path + L"\r\n";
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
  return 0;
}
