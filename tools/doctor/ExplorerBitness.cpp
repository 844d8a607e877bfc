/*
 * Lets a 32-bit doctor on 64-bit Windows get its answer from the x64 one. RunsBesideA64BitExplorer
 * tells whether that is needed, FindExplorersDoctor looks for the program, and RunExplorersDoctor
 * starts it, waits and passes its exit code back. Nothing is kept between these calls, so the
 * caller carries the found path from one to the next and must not run an empty one.
 */
#include "doctor/ExplorerBitness.h"

#include <windows.h>

#include "doctor/ChildStartup.h"
#include "doctor/OurHandlers.h"
#include "doctor/RegistryNames.h"
#include "doctor/RegistryRead.h"
#include "win/UniqueHandle.h"

namespace ssio::doctor {

const wchar_t kOwnBitnessFlag[] = L"--own-bitness";

namespace {

std::wstring FolderOf(const std::wstring& path) {
  size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

bool IsFile(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// An x64 program: its PE header names the AMD64 machine. A doctor of the
// wrong kind found by path is never run.
bool IsX64Image(const std::wstring& path) {
  UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!file) return false;
  BYTE header[1024] = {};
  DWORD got = 0;
  if (!ReadFile(file.Get(), header, sizeof header, &got, nullptr) || got < 0x40) return false;
  // The first 0x40 bytes are known to be read, so the PE offset at 0x3C is in the buffer.
  DWORD peOffset = *reinterpret_cast<const DWORD*>(header + 0x3C);
  // Since got is at least 0x40, got - 6 cannot wrap. The six bytes tested at pe, four of signature
  // and two of machine, then lie within what was read.
  if (header[0] != 'M' || header[1] != 'Z' || peOffset > got - 6) return false;
  const BYTE* pe = header + peOffset;
  return pe[0] == 'P' && pe[1] == 'E' && pe[2] == 0 && pe[3] == 0 &&
         *reinterpret_cast<const WORD*>(pe + 4) == IMAGE_FILE_MACHINE_AMD64;
}

// What follows the program's name on this process's command line, as typed.
std::wstring ArgumentsAsTyped() {
  const wchar_t* line = GetCommandLineW();
  bool quoted = false;
  // Blanks inside quotes belong to the program's name. For "C:\a b\d.exe" slots the result is "
  // slots": the blank stays, so RunExplorersDoctor adds no separator of its own.
  for (; *line != L'\0'; ++line) {
    if (*line == L'"') quoted = !quoted;
    else if (!quoted && (*line == L' ' || *line == L'\t')) break;
  }
  return line;
}

}  // namespace

bool RunsBesideA64BitExplorer() {
#ifdef _WIN64
  return false;
#else
  BOOL wow64 = FALSE;
  return IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
#endif
}

std::wstring FindExplorersDoctor() {
  wchar_t self[MAX_PATH * 2] = {};
  DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH * 2);
  // A length equal to the buffer size means a path cut short, whose folder could be wrong.
  if (length > 0 && length < MAX_PATH * 2) {
    std::wstring beside = FolderOf(FolderOf(self)) + L"\\x64\\SyncOverlayDoctor.exe";
    if (IsFile(beside) && IsX64Image(beside)) return beside;
  }
  for (const OurHandler& handler : OurHandlers()) {
    std::wstring server = ReadStoredValue(HKEY_LOCAL_MACHINE, ServerKey(handler.classIdText), nullptr, KEY_WOW64_64KEY)
                              .Text();
    if (server.empty()) continue;
    std::wstring installed = FolderOf(server) + L"\\SyncOverlayDoctor.exe";
    if (IsFile(installed) && IsX64Image(installed)) return installed;
  }
  return std::wstring();
}

int RunExplorersDoctor(const std::wstring& doctor) {
  // CreateProcessW may write into the command line, so it gets this string's own buffer.
  std::wstring line = L"\"" + doctor + L"\"" + ArgumentsAsTyped() + L" " + kOwnBitnessFlag;
  STARTUPINFOW startup = StartupWithOurStdHandles();
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(doctor.c_str(), &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process))
    return -1;
  UniqueHandle thread(process.hThread);
  UniqueHandle child(process.hProcess);
  WaitForSingleObject(child.Get(), INFINITE);
  DWORD exitCode = DWORD(-1);
  if (!GetExitCodeProcess(child.Get(), &exitCode)) return -1;
  return int(exitCode);
}

}  // namespace ssio::doctor
