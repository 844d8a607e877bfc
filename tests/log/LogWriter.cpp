// A second process for the concurrent-writer test: logs numbered lines into
// the log of a given application-data folder as fast as it can.
//   log-writer.exe <appdata folder> <name> <count> <ready event> <go event>
#include <windows.h>

#include <cstdlib>
#include <string>

#include "win/UniqueHandle.h"
#include "log/DiagnosticLog.h"
#include "support/RedirectedHive.h"

int wmain(int argc, wchar_t** argv) {
  if (argc != 6) return 2;
  const wchar_t* appData = argv[1];
  const wchar_t* name = argv[2];
  int count = _wtoi(argv[3]);

  ssio::test::RedirectedHive user(HKEY_CURRENT_USER);
  if (!user.Ok() ||
      !ssio::test::SetString(user.Scratch(), L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders",
                             L"AppData", appData))
    return 3;
  ssio::EnsureLogCreated();
  if (!ssio::RefreshLog()) return 4;

  ssio::UniqueHandle ready(OpenEventW(EVENT_MODIFY_STATE, FALSE, argv[4]));
  ssio::UniqueHandle go(OpenEventW(SYNCHRONIZE, FALSE, argv[5]));
  if (!ready || !go) return 5;
  SetEvent(ready.Get());
  if (WaitForSingleObject(go.Get(), 60000) != WAIT_OBJECT_0) return 6;

  // Lines of a realistic length: a path in a Done decision.
  const std::wstring path = L"C:\\Users\\someone\\Veltaro Sync\\Projects\\Quarterly report\\draft-final-v2.docx";
  for (int i = 0; i < count; ++i) ssio::LogMessage(L"%s line %d %s", name, i, path.c_str());
  ssio::DestroyLog();
  return 0;
}
