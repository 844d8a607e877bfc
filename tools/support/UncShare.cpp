/*
 * Finds or makes a UNC path to a local folder and checks that it answers. Under Wine it links the
 * folder into the prefix's unc directory with Unix commands and removes the link at the end;
 * elsewhere it relies on the drive's administrative share. Either way an attribute query on the
 * result decides Serves, and a failure leaves its reason in Why.
 */
#include "support/UncShare.h"

#include <windows.h>

#include <atomic>
#include <memory>

#include "fs/UniqueHandle.h"

namespace ssio::test {

namespace {

// The converter's string comes from the process heap, so it must go back through HeapFree, not
// delete or free.
struct HeapTextFree {
  void operator()(char* text) const { HeapFree(GetProcessHeap(), 0, text); }
};

// The Unix name of a Windows path (Wine's kernel32 has the converter).
std::string UnixName(const std::wstring& path) {
  using Converter = char*(__cdecl*)(const wchar_t*);
  auto convert = reinterpret_cast<Converter>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (convert == nullptr) return {};
  std::unique_ptr<char, HeapTextFree> name(convert(path.c_str()));
  return name ? std::string(name.get()) : std::string();
}

// The length is passed explicitly, so no terminator is counted into the result. Empty text gives a
// count of zero and an empty string.
std::wstring Widen(const std::string& text) {
  int count = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(count, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), count);
  return wide;
}

// Runs a Unix program with the given arguments and waits for it. Wine starts
// a native program given by its Unix path; its exit code does not reach us
// reliably, so callers check what it made.
void RunUnix(const std::wstring& program, const std::wstring& arguments) {
  // CreateProcessW may write into the command line, so it needs a buffer of its own.
  std::wstring commandLine = program + L" " + arguments;
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started = {};
  if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &started))
    return;
  UniqueHandle process(started.hProcess);
  UniqueHandle thread(started.hThread);
  WaitForSingleObject(process.Get(), INFINITE);
}

std::string Narrow(const std::wstring& wide) {
  int count = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string text(count, '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), count, nullptr, nullptr);
  return text;
}

std::wstring Quoted(const std::string& unixPath) { return L"\"" + Widen(unixPath) + L"\""; }

}  // namespace

bool RunningUnderWine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

UncShare::UncShare(const std::wstring& folder) : m_folder(folder), m_wine(RunningUnderWine()) {
  if (m_wine) {
    if (!MakeWineShare()) return;
  } else if (folder.size() >= 2 && folder[1] == L':') {
    // C:\work\a gives the root \\localhost\C$.
    m_root = L"\\\\localhost\\" + folder.substr(0, 1) + L"$";
  } else {
    m_why = L"the folder is not on a drive";
    return;
  }
  m_serves = GetFileAttributesW(Unc(m_folder).c_str()) != INVALID_FILE_ATTRIBUTES;
  if (!m_serves) m_why = L"no share serves " + Unc(m_folder) + L" here";
}

UncShare::~UncShare() { RemoveWineShare(); }

std::wstring UncShare::Unc(const std::wstring& localPath) const {
  if (m_root.empty()) return {};
  // The root stands for the folder itself: with folder C:\t, C:\t\a.txt becomes the root plus
  // \a.txt. Below, the root stands for the drive, so only the two characters C: are dropped. The
  // prefix is not checked; the path must lie under the folder.
  if (m_wine) return m_root + localPath.substr(m_folder.size());
  return m_root + localPath.substr(2);
}

bool UncShare::MakeWineShare() {
  wchar_t prefix[MAX_PATH];
  DWORD length = GetEnvironmentVariableW(L"WINEPREFIX", prefix, MAX_PATH);
  // A length of MAX_PATH or more means the value did not fit and the buffer is unusable.
  if (length == 0 || length >= MAX_PATH) {
    m_why = L"WINEPREFIX is not set, so the share's link has no place";
    return false;
  }
  std::string unixFolder = UnixName(m_folder);
  if (unixFolder.empty()) {
    m_why = L"Wine gives no Unix name for " + m_folder;
    return false;
  }
  // The process id separates programs running at once, the counter separates objects within one.
  static std::atomic<unsigned> counter{0};
  wchar_t server[48];
  wsprintfW(server, L"ssio-share-%lu-%u", GetCurrentProcessId(), counter++);
  // WINEPREFIX is the Unix name already.
  m_unixServerFolder = Narrow(std::wstring(prefix, length) + L"/dosdevices/unc/" + server);
  // The folder must exist before the link is made in it; RunUnix waits, which keeps that order.
  RunUnix(L"/bin/mkdir", L"-p " + Quoted(m_unixServerFolder));
  RunUnix(L"/bin/ln", L"-s " + Quoted(unixFolder) + L" " + Quoted(m_unixServerFolder + "/share"));
  m_root = std::wstring(L"\\\\") + server + L"\\share";
  return true;
}

void UncShare::RemoveWineShare() {
  // Empty when no Wine share was begun, so there is nothing to remove.
  if (m_unixServerFolder.empty()) return;
  // The link only, never what it points to.
  RunUnix(L"/bin/rm", L"-f " + Quoted(m_unixServerFolder + "/share"));
  // rmdir removes only an empty folder, so anything else put there survives.
  RunUnix(L"/bin/rmdir", Quoted(m_unixServerFolder));
}

}  // namespace ssio::test
