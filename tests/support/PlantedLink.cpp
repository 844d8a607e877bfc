#include "support/PlantedLink.h"

#include <windows.h>

#include <memory>

#include "support/UncShare.h"
#include "win/UniqueHandle.h"

namespace ssio::test {
namespace {

struct HeapTextFree {
  void operator()(char* text) const { HeapFree(GetProcessHeap(), 0, text); }
};

// The Unix path of a drive path (Wine's kernel32 has the converter).
std::string UnixName(const std::wstring& path) {
  using Converter = char*(__cdecl*)(const wchar_t*);
  auto convert = reinterpret_cast<Converter>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (convert == nullptr) return {};
  std::unique_ptr<char, HeapTextFree> name(convert(path.c_str()));
  return name ? std::string(name.get()) : std::string();
}

std::wstring Wide(const std::string& text) {
  std::wstring wide;
  for (char c : text) wide += static_cast<wchar_t>(static_cast<unsigned char>(c));
  return wide;
}

// Starts a Unix program. Wine starts it like any other process but gives
// no handle that tells when it has ended: the caller waits for its effect.
bool RunUnix(const std::wstring& program, const std::wstring& arguments) {
  std::wstring commandLine = L"\"" + program + L"\" " + arguments;
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info = {};
  if (!CreateProcessW(program.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
    return false;
  // For a Unix program Wine gives no process handle and leaves whatever its
  // stack held in hThread and the ids: closing that "thread" would close
  // some other handle of this process (a redirected registry hive's key,
  // say). Only a real process comes with a thread handle to close.
  if (info.hProcess == nullptr) return true;
  UniqueHandle process(info.hProcess);
  UniqueHandle thread(info.hThread);
  return true;
}

bool NameExists(const std::wstring& path) {
  WIN32_FIND_DATAW found;
  UniqueFindHandle search(FindFirstFileW(path.c_str(), &found));
  return search.IsValid();
}

bool WaitForName(const std::wstring& path, bool present) {
  for (int i = 0; i < 500; ++i) {
    if (NameExists(path) == present) return true;
    Sleep(10);
  }
  return false;
}

}  // namespace

bool PlantLink(const std::wstring& link, const std::wstring& target, bool folder, std::wstring& why) {
  if (RunningUnderWine()) {
    std::string unixLink = UnixName(link);
    std::string unixTarget = UnixName(target);
    if (unixLink.empty() || unixTarget.empty()) {
      why = L"Wine gives no Unix name for " + link + L" or " + target;
      return false;
    }
    // Wine splits a Unix program's command line as the C runtime does.
    // A dangling link is invisible to Windows code: the shell leaves a mark
    // once ln has ended.
    const std::wstring mark = link + L".planted";
    bool ran = RunUnix(L"Z:\\bin\\sh", L"-c \"ln -s \\\"$0\\\" \\\"$1\\\"; : > \\\"$1.planted\\\"\" \"" + Wide(unixTarget) +
                                                L"\" \"" + Wide(unixLink) + L"\"");
    bool ended = WaitForName(mark, true);
    DeleteFileW(mark.c_str());
    if (!ended) {
      why = L"/bin/ln made no link at " + link + (ran ? L"" : L" (it could not be started: error " + std::to_wstring(GetLastError()) + L")");
      return false;
    }
    return true;
  }
  DWORD flags = (folder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) | 0x2;  // allow unprivileged create
  if (CreateSymbolicLinkW(link.c_str(), target.c_str(), flags)) return true;
  why = L"this user may make no symbolic link here (error " + std::to_wstring(GetLastError()) + L")";
  return false;
}

void RemoveLink(const std::wstring& link) {
  if (RunningUnderWine()) {
    std::string unixLink = UnixName(link);
    if (!unixLink.empty() && RunUnix(L"Z:\\bin\\rm", L"-f \"" + Wide(unixLink) + L"\"")) WaitForName(link, false);
    return;
  }
  if (!RemoveDirectoryW(link.c_str())) DeleteFileW(link.c_str());
}

}  // namespace ssio::test
