/*
 * Pairs a fresh folder with a UNC name for it and asks the system whether that name works. The
 * constructor takes one of two routes, a server folder made in the Wine prefix or a scratch folder
 * on a drive, and both must fill m_local and m_root before Unc can translate the path that is
 * probed. A failed step leaves m_serves false and a reason in m_why.
 */
#include "support/UncShare.h"

#include <windows.h>

#include <atomic>

#include "support/ScratchDir.h"

namespace ssio::test {
namespace {

struct HeapTextFree {
  void operator()(wchar_t* text) const { HeapFree(GetProcessHeap(), 0, text); }
};

}  // namespace

std::wstring DosName(const std::string& unixPath) {
  using Converter = wchar_t*(__cdecl*)(const char*);
  auto convert = reinterpret_cast<Converter>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_dos_file_name")));
  if (convert == nullptr) return {};
  std::unique_ptr<wchar_t, HeapTextFree> name(convert(unixPath.c_str()));
  return name ? std::wstring(name.get()) : std::wstring();
}

bool RunningUnderWine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

UncShare::UncShare() : m_wine(RunningUnderWine()) {
  if (m_wine) {
    if (!MakeWineShare()) return;
  } else {
    m_scratch = std::make_unique<ScratchDir>(L"ssio-share");
    m_local = m_scratch->Path();
    if (m_local.size() < 2 || m_local[1] != L':') {
      m_why = L"the scratch folder " + m_local + L" is not on a drive";
      return;
    }
    // A scratch folder on C: gives \\localhost\C$, so the root stands for the whole drive, not for
    // the folder.
    m_root = L"\\\\localhost\\" + m_local.substr(0, 1) + L"$";
  }
  m_serves = GetFileAttributesW(Unc(m_local).c_str()) != INVALID_FILE_ATTRIBUTES;
  if (!m_serves) m_why = L"no share serves " + Unc(m_local) + L" here";
}

// m_serverFolder is set only once this object has made that folder. Content goes first, since
// RemoveDirectoryW takes only empty folders.
UncShare::~UncShare() {
  if (m_serverFolder.empty()) return;
  RemoveTree(m_local);
  RemoveDirectoryW(m_serverFolder.c_str());
  // With the unc folder in place Wine lists it for patterns such as
  // "\\\\*.*"; it goes with the last share (a live one keeps it).
  RemoveDirectoryW(m_serverFolder.substr(0, m_serverFolder.rfind(L'\\')).c_str());
}

// The path must start with m_local under Wine, or with a drive and colon elsewhere: C:\t\a loses
// two characters and becomes \\localhost\C$\t\a.
std::wstring UncShare::Unc(const std::wstring& localPath) const {
  if (m_root.empty()) return {};
  if (m_wine) return m_root + localPath.substr(m_local.size());
  return m_root + localPath.substr(2);
}

bool UncShare::MakeWineShare() {
  char prefix[MAX_PATH];
  DWORD length = GetEnvironmentVariableA("WINEPREFIX", prefix, MAX_PATH);
  // A value too long for the buffer returns the size it needs, so it ends here too.
  if (length == 0 || length >= MAX_PATH) {
    m_why = L"WINEPREFIX is not set, so there is no dosdevices folder to serve a share from";
    return false;
  }
  std::wstring unc = DosName(std::string(prefix, length) + "/dosdevices/unc");
  if (unc.empty()) {
    m_why = L"no drive reaches the prefix's dosdevices folder";
    return false;
  }
  CreateDirectoryW(unc.c_str(), nullptr);  // the first share of the prefix makes it
  static std::atomic<unsigned> counter{0};
  wchar_t server[48];
  wsprintfW(server, L"ssio-share-%lu-%u", GetCurrentProcessId(), counter++);
  std::wstring serverFolder = unc + L"\\" + server;
  if (!CreateDirectoryW(serverFolder.c_str(), nullptr)) {
    m_why = L"cannot make " + serverFolder;
    return false;
  }
  // Recorded before the share folder is made, so the destructor removes the server folder even if
  // that step fails.
  m_serverFolder = serverFolder;
  m_local = serverFolder + L"\\share";
  if (!CreateDirectoryW(m_local.c_str(), nullptr)) {
    m_why = L"cannot make " + m_local;
    return false;
  }
  m_root = std::wstring(L"\\\\") + server + L"\\share";
  return true;
}

}  // namespace ssio::test
