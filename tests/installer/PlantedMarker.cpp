// What a user who is no administrator could plant for an elevated setup:
// built as a DLL (named like our module or its waiting replacement) and as
// an EXE (named like an earlier installation's Uninstall.exe). Each time it
// is loaded or run it appends a line to C:\planted-marker.log, so the
// installer tests see whether the setup loaded or ran it.
#include <windows.h>

namespace {

void Mark(const char* how) {
  HANDLE log = CreateFileA("C:\\planted-marker.log", FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_ALWAYS, 0, nullptr);
  if (log == INVALID_HANDLE_VALUE) return;
  char line[MAX_PATH + 32];
  int length = wsprintfA(line, "%s ", how);
  DWORD size = GetModuleFileNameA(nullptr, line + length, MAX_PATH);
  length += static_cast<int>(size);
  line[length++] = '\n';
  DWORD written = 0;
  WriteFile(log, line, static_cast<DWORD>(length), &written, nullptr);
  CloseHandle(log);
}

}  // namespace

#ifdef PLANTED_DLL
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) Mark("loaded by");
  return TRUE;
}
extern "C" __declspec(dllexport) HRESULT __stdcall DllInstall(BOOL, LPCWSTR) { return S_OK; }
extern "C" __declspec(dllexport) HRESULT __stdcall DllRegisterServer() { return S_OK; }
#else
int main() {
  Mark("ran as");
  return 0;
}
#endif
