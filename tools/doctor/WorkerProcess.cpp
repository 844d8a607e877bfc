#include "doctor/WorkerProcess.h"

#include <windows.h>

#include <cstdlib>
#include <cwchar>
#include <string>

#include "doctor/ChildStartup.h"
#include "win/UniqueHandle.h"

namespace ssio::doctor {
namespace {

// The worker finds its end of the report pipe here, as a handle value.
const wchar_t kStatusVariable[] = L"SSIO_DOCTOR_WORKER_STATUS";

HANDLE& StatusHandle() {
  static HANDLE status = [] {
    wchar_t text[32] = {};
    DWORD length = GetEnvironmentVariableW(kStatusVariable, text, 32);
    SetEnvironmentVariableW(kStatusVariable, nullptr);  // not for the worker's own children
    if (length == 0 || length >= 32) return HANDLE(nullptr);
    return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(wcstoull(text, nullptr, 10)));
  }();
  return status;
}

}  // namespace

bool IsWorker() { return StatusHandle() != nullptr; }

int RunInWorker() {
  wchar_t self[MAX_PATH * 2] = {};
  DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH * 2);
  if (length == 0 || length >= MAX_PATH * 2) return -1;
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return -1;
  UniqueHandle reader(readEnd), writer(writeEnd);
  SetHandleInformation(reader.Get(), HANDLE_FLAG_INHERIT, 0);
  SetEnvironmentVariableW(kStatusVariable,
                          std::to_wstring(static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(writeEnd))).c_str());
  std::wstring line = GetCommandLineW();
  STARTUPINFOW startup = StartupWithOurStdHandles();
  PROCESS_INFORMATION process = {};
  BOOL started = CreateProcessW(self, &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
  SetEnvironmentVariableW(kStatusVariable, nullptr);
  if (!started) return -1;
  UniqueHandle thread(process.hThread), child(process.hProcess);
  writer.Reset();  // the worker holds the only write end: its report, or its end, ends the read
  DWORD code = 0, got = 0;
  if (ReadFile(reader.Get(), &code, sizeof code, &got, nullptr) && got == sizeof code) return int(code);
  // Ended without a report (a crash): its own exit code.
  WaitForSingleObject(child.Get(), INFINITE);
  if (!GetExitCodeProcess(child.Get(), &code)) return -1;
  return int(code);
}

void ReportToStarter(int code) {
  HANDLE status = StatusHandle();
  if (status == nullptr) return;
  // The starter's caller may read our output until its end: close ours first.
  for (DWORD which : {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    HANDLE stream = GetStdHandle(which);
    if (stream != nullptr && stream != INVALID_HANDLE_VALUE) CloseHandle(stream);
    SetStdHandle(which, nullptr);
  }
  DWORD value = DWORD(code), written = 0;
  WriteFile(status, &value, sizeof value, &written, nullptr);
  CloseHandle(status);
  StatusHandle() = nullptr;
}

}  // namespace ssio::doctor
