// Makes the sample tree of `make demo` the way the sync client leaves its
// folders on disk (.sync\ID with the bencoded record in its _TYPE stream),
// sets EnableOverlay in HKEY_CURRENT_USER\Software\Veltaro\Sync, and
// creates %APPDATA%\Veltaro Sync so the module keeps its log.
//   make-sample-tree [--overlays on|off] [DIR]
// With DIR the tree is (re)made there; without it only the switch is set.
#include <windows.h>
#include <shlobj.h>

#include <cstdio>
#include <string>

#include "log/SettingsRoot.h"
#include "overlay/SyncFolderProbe.h"
#include "support/RedirectedHive.h"
#include "support/ScratchDir.h"
#include "support/SyncTree.h"

namespace {

using namespace ssio::test;
using ssio::kSettingsKey;


bool MakeTree(const std::wstring& top) {
  const std::string me = UserNameUtf8();

  struct Root {
    const wchar_t* folder;
    std::string record;
  };
  const Root roots[] = {
      {L"Team", Record(2, 1, me)},                    // read-write, Done marks on
      {L"Team\\Drafts", Record(2, 0, me)},            // nested read-write root, Done marks off
      {L"Team\\Reference", Record(1, 0, me)},         // nested read-only root, Done marks off
      {L"Archive", Record(1, 1, me)},                 // read-only, Done marks on
      {L"Archive\\Year 2019", Record(1, 1, "bob")},   // nested root of another user
      {L"Shared by bob", Record(2, 1, "bob")},        // another user's root
      {L"Broken record", "this is not bencode"},      // a root whose record does not parse
  };
  const wchar_t* const files[] = {
      L"Team\\plan.txt",
      L"Team\\docs\\report.txt",
      L"Team\\docs\\video.mp4.qvph",  // placeholder of a file not yet downloaded
      L"Team\\docs\\NOTES.QVPH",      // the extension counts only in lower case
      L"Team\\Drafts\\draft.txt",
      L"Team\\Reference\\manual.pdf",
      L"Archive\\old.txt",
      L"Archive\\Year 2019\\taxes.txt",
      L"Shared by bob\\bob.txt",
      L"Broken record\\file.txt",
      L"Plain folder\\readme.txt",
      L"Plain folder\\sub\\data.csv",
      L"loose.txt",
  };
  RemoveTree(top);
  if (!MakeDirs(top)) return false;
  for (const Root& root : roots)
    if (!MakeDirs(top + L"\\" + root.folder) || !MakeSyncRoot(top + L"\\" + root.folder, root.record)) return false;
  for (const wchar_t* file : files)
    if (!MakeFile(top + L"\\" + file, "sample\r\n")) return false;
  // An ID that is a folder marks no root.
  return MakeDirs(top + L"\\Plain folder\\.sync\\ID");
}

bool SetSwitch(DWORD value) { return SetDword(HKEY_CURRENT_USER, kSettingsKey, ssio::kEnableOverlayValue, value); }

bool MakeLogFolder(std::wstring& folder) {
  wchar_t appData[MAX_PATH] = {};
  if (!SHGetSpecialFolderPathW(nullptr, appData, CSIDL_APPDATA, TRUE)) return false;
  folder = std::wstring(appData) + L"\\Veltaro Sync";
  return MakeDirs(folder);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  DWORD overlays = 1;
  std::wstring top;
  for (int i = 1; i < argc; ++i) {
    std::wstring arg = argv[i];
    if (arg == L"--overlays" && i + 1 < argc)
      overlays = std::wstring(argv[++i]) == L"off" ? 0 : 1;
    else
      top = arg;
  }
  if (!top.empty()) {
    if (!MakeTree(top)) {
      std::fprintf(stderr, "cannot make the sample tree in %s\n", Utf8(top).c_str());
      return 1;
    }
    std::printf("sample tree made in %s\n", Utf8(top).c_str());
  }
  if (!SetSwitch(overlays)) {
    std::fprintf(stderr, "cannot set EnableOverlay\n");
    return 1;
  }
  std::printf("HKCU\\Software\\Veltaro\\Sync EnableOverlay = %lu\n", overlays);
  std::wstring logFolder;
  if (MakeLogFolder(logFolder)) std::printf("log folder %s\n", Utf8(logFolder).c_str());
  return 0;
}
