// Makes the sample tree of `make demo` the way the sync client leaves its
// folders on disk (.sync\ID with the bencoded record in its _TYPE stream),
// sets EnableOverlay in HKEY_CURRENT_USER\Software\Veltaro\Sync, and
// creates %APPDATA%\Veltaro Sync so the module keeps its log.
//   make-sample-tree [--overlays on|off] [DIR]
// With DIR the tree is (re)made there; without it only the switch is set.
#include <windows.h>
#include <lmcons.h>
#include <shlobj.h>

#include <cstdio>
#include <string>

namespace {

const wchar_t kSettingsKey[] = L"Software\\Veltaro\\Sync";

std::string Utf8(const std::wstring& text) {
  char buffer[1024] = {};
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, buffer, sizeof buffer - 1, nullptr, nullptr);
  return buffer;
}

// The record as the client writes it: keys in byte order.
std::string Record(int type, int mode, const std::string& owner) {
  return "d4:modei" + std::to_string(mode) + "e5:owner" + std::to_string(owner.size()) + ":" + owner + "4:typei" +
         std::to_string(type) + "ee";
}

bool WriteBytes(const std::wstring& path, const std::string& bytes) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  BOOL ok = WriteFile(h, bytes.data(), DWORD(bytes.size()), &written, nullptr);
  CloseHandle(h);
  return ok && written == bytes.size();
}

bool MakeDirs(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  size_t slash = path.find_last_of(L'\\');
  if (slash != std::wstring::npos && slash > 2 && !MakeDirs(path.substr(0, slash))) return false;
  return CreateDirectoryW(path.c_str(), nullptr) != 0;
}

bool MakeFile(const std::wstring& path) {
  return MakeDirs(path.substr(0, path.find_last_of(L'\\'))) && WriteBytes(path, "sample\r\n");
}

// .sync\ID and its _TYPE stream; the ID file's own content is the client's.
bool MakeRoot(const std::wstring& folder, const std::string& record) {
  return MakeDirs(folder + L"\\.sync") && WriteBytes(folder + L"\\.sync\\ID", "sample-folder-id") &&
         WriteBytes(folder + L"\\.sync\\ID:_TYPE", record);
}

void RemoveTree(const std::wstring& path) {
  WIN32_FIND_DATAW entry;
  HANDLE find = FindFirstFileW((path + L"\\*").c_str(), &entry);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      std::wstring name = entry.cFileName;
      if (name == L"." || name == L"..") continue;
      std::wstring full = path + L"\\" + name;
      SetFileAttributesW(full.c_str(), FILE_ATTRIBUTE_NORMAL);
      if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        RemoveTree(full);
      else
        DeleteFileW(full.c_str());
    } while (FindNextFileW(find, &entry));
    FindClose(find);
  }
  RemoveDirectoryW(path.c_str());
}

bool MakeTree(const std::wstring& top) {
  wchar_t name[UNLEN + 1] = {};
  DWORD size = UNLEN + 1;
  GetUserNameW(name, &size);
  const std::string me = Utf8(name);

  struct Root {
    const wchar_t* folder;
    std::string record;
  };
  const Root roots[] = {
      {L"Team", Record(2, 1, me)},                    // read-write, Done marks on
      {L"Team\\Drafts", Record(2, 0, me)},            // nested read-write root, Done marks off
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
    if (!MakeDirs(top + L"\\" + root.folder) || !MakeRoot(top + L"\\" + root.folder, root.record)) return false;
  for (const wchar_t* file : files)
    if (!MakeFile(top + L"\\" + file)) return false;
  // An ID that is a folder marks no root.
  return MakeDirs(top + L"\\Plain folder\\.sync\\ID");
}

bool SetSwitch(DWORD value) {
  HKEY key;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return false;
  LONG result = RegSetValueExW(key, L"EnableOverlay", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  RegCloseKey(key);
  return result == ERROR_SUCCESS;
}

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
