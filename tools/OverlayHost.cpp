// Does with the overlay handlers what Explorer does: reads the registered
// overlay identifiers in Explorer's order, creates each handler through COM,
// asks each once for its icon and priority, then asks every handler about
// every item of a folder tree and prints which overlay each item gets.
//   overlay-host [--tree DIR] [--repeat N]
#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

const wchar_t kIdentifiers[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\ShellIconOverlayIdentifiers";

struct Overlay {
  std::wstring name;
  std::wstring clsidText;
  IShellIconOverlayIdentifier* handler = nullptr;
  int priority = 100;
};

std::wstring DefaultValue(HKEY parent, const std::wstring& subkey) {
  wchar_t data[256] = {};
  DWORD size = sizeof data - sizeof(wchar_t);
  if (RegGetValueW(parent, subkey.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, data, &size) != ERROR_SUCCESS) return {};
  return data;
}

// Explorer takes the identifiers in the order of their key names, compared
// without regard to case (hence the leading "!" and blanks many products use).
std::vector<Overlay> RegisteredOverlays() {
  std::vector<Overlay> overlays;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kIdentifiers, 0, KEY_READ, &key) != ERROR_SUCCESS) return overlays;
  for (DWORD i = 0;; ++i) {
    wchar_t name[256];
    DWORD length = 256;
    if (RegEnumKeyExW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    overlays.push_back({name, DefaultValue(key, name)});
  }
  RegCloseKey(key);
  std::sort(overlays.begin(), overlays.end(),
            [](const Overlay& a, const Overlay& b) { return lstrcmpiW(a.name.c_str(), b.name.c_str()) < 0; });
  return overlays;
}

void CollectItems(const std::wstring& folder, std::vector<std::wstring>& items) {
  WIN32_FIND_DATAW entry;
  HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return;
  std::vector<std::wstring> folders;
  do {
    std::wstring name = entry.cFileName;
    if (name == L"." || name == L"..") continue;
    std::wstring path = folder + L"\\" + name;
    items.push_back(path);
    if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !(entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
      folders.push_back(path);
  } while (FindNextFileW(find, &entry));
  FindClose(find);
  for (const std::wstring& sub : folders) CollectItems(sub, items);
}

double Seconds(LARGE_INTEGER from, LARGE_INTEGER to) {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  return double(to.QuadPart - from.QuadPart) / double(frequency.QuadPart);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::wstring tree;
  int repeat = 1;
  for (int i = 1; i < argc; ++i) {
    std::wstring arg = argv[i];
    if (arg == L"--tree" && i + 1 < argc) tree = argv[++i];
    else if (arg == L"--repeat" && i + 1 < argc) repeat = std::max(1, _wtoi(argv[++i]));
  }
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

  std::vector<Overlay> overlays = RegisteredOverlays();
  std::wprintf(L"%d overlay identifiers registered, in Explorer's order:\n", int(overlays.size()));
  for (Overlay& overlay : overlays) {
    std::wprintf(L"  %ls %ls\n", overlay.name.c_str(), overlay.clsidText.c_str());
    CLSID clsid;
    if (FAILED(CLSIDFromString(overlay.clsidText.c_str(), &clsid))) {
      std::wprintf(L"    not a class identifier\n");
      continue;
    }
    HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IShellIconOverlayIdentifier,
                                  reinterpret_cast<void**>(&overlay.handler));
    if (FAILED(hr)) {
      std::wprintf(L"    CoCreateInstance failed: 0x%08lX\n", hr);
      overlay.handler = nullptr;
      continue;
    }
    wchar_t iconFile[MAX_PATH] = {};
    int index = 0;
    DWORD flags = 0;
    hr = overlay.handler->GetOverlayInfo(iconFile, MAX_PATH, &index, &flags);
    std::wprintf(L"    GetOverlayInfo 0x%08lX: %ls", hr, iconFile);
    if (flags & ISIOI_ICONINDEX) std::wprintf(L" index %d", index);
    std::wprintf(L" (flags %lu)\n", flags);
    hr = overlay.handler->GetPriority(&overlay.priority);
    std::wprintf(L"    GetPriority 0x%08lX: %d\n", hr, overlay.priority);
  }

  if (!tree.empty()) {
    std::vector<std::wstring> items;
    CollectItems(tree, items);
    std::wprintf(L"\n%-56ls %ls\n", L"item", L"overlay");
    LARGE_INTEGER start, end;
    QueryPerformanceCounter(&start);
    long long queries = 0;
    for (int round = 0; round < repeat; ++round) {
      for (const std::wstring& item : items) {
        // Explorer shows the claiming overlay with the best (lowest) priority.
        const Overlay* shown = nullptr;
        for (const Overlay& overlay : overlays) {
          if (!overlay.handler) continue;
          ++queries;
          if (overlay.handler->IsMemberOf(item.c_str(), 0) == S_OK &&
              (!shown || overlay.priority < shown->priority))
            shown = &overlay;
        }
        if (round == 0)
          std::wprintf(L"%-56ls %ls\n", item.substr(tree.size() + 1).c_str(), shown ? shown->name.c_str() : L"-");
      }
    }
    QueryPerformanceCounter(&end);
    if (queries > 0)
      std::wprintf(L"\n%lld IsMemberOf calls, %.1f us per call\n", queries, Seconds(start, end) * 1e6 / double(queries));
  }

  for (Overlay& overlay : overlays)
    if (overlay.handler) overlay.handler->Release();
  CoUninitialize();
  return 0;
}
