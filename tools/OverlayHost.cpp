// Does with the overlay handlers what Explorer does: reads the registered
// overlay identifiers in Explorer's order, creates each handler through COM,
// asks each once for its icon and priority, then asks every handler about
// every item of a folder tree and prints which overlay each item gets:
// each handler's answer, the overlay shown, what the item cost, and why
// (the module's own decisions run again in this process to explain the
// answers; the COM answers are what counts). Then the last lines of the
// module's log.
//   overlay-host [--tree DIR] [--repeat N] [--log-tail LINES]
#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "overlay/DoneDecision.h"
#include "overlay/FolderDecision.h"
#include "server/ClassIds.h"

namespace {

// Which of the module's decisions stands behind a class identifier.
enum class Decision { kNone, kReadWrite, kReadOnly, kDone };


const wchar_t kIdentifiers[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\ShellIconOverlayIdentifiers";

struct Overlay {
  std::wstring name;
  std::wstring clsidText;
  IShellIconOverlayIdentifier* handler = nullptr;
  int priority = 100;
  Decision decision = Decision::kNone;
};

// A column title: the end of our identifier names, else the position.
std::wstring ShortName(const Overlay& overlay, size_t index) {
  for (const wchar_t* suffix : {L"Done", L"RW", L"RO"}) {
    size_t length = wcslen(suffix);
    if (overlay.name.size() >= length && overlay.name.compare(overlay.name.size() - length, length, suffix) == 0)
      return suffix;
  }
  return L"#" + std::to_wstring(index);
}

struct Explanation {
  bool claimed;
  std::wstring why;
};

Explanation Explain(Decision decision, const std::wstring& item) {
  using namespace ssio;
  switch (decision) {
    case Decision::kReadWrite:
    case Decision::kReadOnly: {
      FolderVerdict verdict = DecideFolderOverlay(item.c_str(), decision == Decision::kReadWrite ? 2 : 1);
      return {verdict == FolderVerdict::kClaimed, Describe(verdict)};
    }
    case Decision::kDone: {
      DoneVerdict verdict = DecideDoneOverlay(item.c_str());
      return {verdict == DoneVerdict::kClaimed, Describe(verdict)};
    }
    case Decision::kNone:
      break;
  }
  return {false, L""};
}

// The reason worth showing for an item: the shown overlay's, else for a
// folder the folder handlers' (the one that says more than "the other
// type"), else for a file the Done handler's.
std::wstring Why(const std::vector<Overlay>& overlays, const std::vector<Explanation>& explanations,
                 const Overlay* shown, bool isFolder) {
  std::wstring folderWhy, otherTypeWhy, doneWhy;
  for (size_t i = 0; i < overlays.size(); ++i) {
    if (&overlays[i] == shown) return explanations[i].why;
    if (overlays[i].decision == Decision::kDone) doneWhy = explanations[i].why;
    if (overlays[i].decision == Decision::kReadWrite || overlays[i].decision == Decision::kReadOnly) {
      if (explanations[i].why == ssio::Describe(ssio::FolderVerdict::kTypeMismatch))
        otherTypeWhy = explanations[i].why;
      else if (folderWhy.empty())
        folderWhy = explanations[i].why;
    }
  }
  if (isFolder) return !folderWhy.empty() ? folderWhy : otherTypeWhy;
  return doneWhy;
}

// The module's log: UTF-16LE lines in %APPDATA%\Veltaro Sync.
void PrintLogTail(int lines) {
  wchar_t appData[MAX_PATH] = {};
  if (!SHGetSpecialFolderPathW(nullptr, appData, CSIDL_APPDATA, FALSE)) return;
  std::wstring path = std::wstring(appData) + L"\\Veltaro Sync\\ShellExtIO.log";
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    std::wprintf(L"\nno log at %ls (the folder \"Veltaro Sync\" must exist for the log to be kept)\n", path.c_str());
    return;
  }
  // The tail only: the log may hold many runs.
  LARGE_INTEGER size = {};
  GetFileSizeEx(file, &size);
  const LONGLONG tailBytes = 64 * 1024;
  LARGE_INTEGER start;
  start.QuadPart = size.QuadPart > tailBytes ? (size.QuadPart - tailBytes) & ~1LL : 0;
  SetFilePointerEx(file, start, nullptr, FILE_BEGIN);
  std::wstring text(size_t(std::min(size.QuadPart, tailBytes) / 2), L'\0');
  DWORD got = 0;
  ReadFile(file, &text[0], DWORD(text.size() * 2), &got, nullptr);
  CloseHandle(file);
  text.resize(got / 2);
  std::vector<std::wstring> all;
  for (size_t from = 0; from < text.size();) {
    size_t end = text.find(L"\r\n", from);
    if (end == std::wstring::npos) end = text.size();
    all.push_back(text.substr(from, end - from));
    from = end + 2;
  }
  if (start.QuadPart > 0 && !all.empty()) all.erase(all.begin());  // cut mid-line
  std::wprintf(L"\nlast %d lines of %ls:\n", lines, path.c_str());
  for (size_t i = all.size() > size_t(lines) ? all.size() - size_t(lines) : 0; i < all.size(); ++i)
    std::wprintf(L"  %ls\n", all[i].c_str());
}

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

// Depth first, each folder's entries in name order, as a tree view lists
// them.
void CollectItems(const std::wstring& folder, std::vector<std::wstring>& items) {
  WIN32_FIND_DATAW entry;
  HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return;
  struct Entry {
    std::wstring name;
    bool descend;
  };
  std::vector<Entry> entries;
  do {
    std::wstring name = entry.cFileName;
    if (name == L"." || name == L"..") continue;
    // Wine keeps a named stream F:s as a file of that name and lists it;
    // NTFS does not, so Explorer never asks about one.
    if (name.find(L':') != std::wstring::npos) continue;
    entries.push_back({name, (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                                 !(entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)});
  } while (FindNextFileW(find, &entry));
  FindClose(find);
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return lstrcmpiW(a.name.c_str(), b.name.c_str()) < 0; });
  for (const Entry& e : entries) {
    std::wstring path = folder + L"\\" + e.name;
    items.push_back(path);
    if (e.descend) CollectItems(path, items);
  }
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
  int logTail = 0;
  for (int i = 1; i < argc; ++i) {
    std::wstring arg = argv[i];
    if (arg == L"--tree" && i + 1 < argc) tree = argv[++i];
    else if (arg == L"--repeat" && i + 1 < argc) repeat = std::max(1, _wtoi(argv[++i]));
    else if (arg == L"--log-tail" && i + 1 < argc) logTail = std::max(0, _wtoi(argv[++i]));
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
    if (IsEqualCLSID(clsid, ssio::kClsidReadWriteFolder)) overlay.decision = Decision::kReadWrite;
    if (IsEqualCLSID(clsid, ssio::kClsidReadOnlyFolder)) overlay.decision = Decision::kReadOnly;
    if (IsEqualCLSID(clsid, ssio::kClsidDone)) overlay.decision = Decision::kDone;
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
    std::wprintf(L"\n%-40ls", L"item");
    for (size_t i = 0; i < overlays.size(); ++i) std::wprintf(L" %-4ls", ShortName(overlays[i], i).c_str());
    std::wprintf(L" %-8ls %7ls  %ls\n", L"overlay", L"us", L"why");
    double total = 0;
    long long queries = 0;
    for (int round = 0; round < repeat; ++round) {
      for (const std::wstring& item : items) {
        // Explorer shows the claiming overlay with the best (lowest) priority.
        const Overlay* shown = nullptr;
        std::vector<bool> answers(overlays.size());
        LARGE_INTEGER start, end;
        QueryPerformanceCounter(&start);
        for (size_t i = 0; i < overlays.size(); ++i) {
          const Overlay& overlay = overlays[i];
          if (!overlay.handler) continue;
          ++queries;
          answers[i] = overlay.handler->IsMemberOf(item.c_str(), 0) == S_OK;
          if (answers[i] && (!shown || overlay.priority < shown->priority)) shown = &overlay;
        }
        QueryPerformanceCounter(&end);
        double seconds = Seconds(start, end);
        total += seconds;
        if (round > 0) continue;

        std::vector<Explanation> explanations;
        std::wstring disagreement;
        for (size_t i = 0; i < overlays.size(); ++i) {
          explanations.push_back(Explain(overlays[i].decision, item));
          if (overlays[i].decision != Decision::kNone && overlays[i].handler && explanations[i].claimed != answers[i])
            disagreement += L" [" + ShortName(overlays[i], i) + L" answered otherwise]";
        }
        DWORD attributes = GetFileAttributesW(item.c_str());
        bool isFolder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
        std::wstring shownName = shown ? ShortName(*shown, size_t(shown - overlays.data())) : L"-";
        std::wstring label = item.substr(tree.size() + 1) + (isFolder ? L"\\" : L"");
        std::wprintf(L"%-40ls", label.c_str());
        for (size_t i = 0; i < overlays.size(); ++i)
          std::wprintf(L" %-4ls", !overlays[i].handler ? L"?" : answers[i] ? L"yes" : L"-");
        std::wprintf(L" %-8ls %7.0f  %ls%ls\n", shownName.c_str(), seconds * 1e6,
                     Why(overlays, explanations, shown, isFolder).c_str(), disagreement.c_str());
      }
    }
    if (queries > 0)
      std::wprintf(L"\n%d items, %lld IsMemberOf calls: %.1f us per item, %.1f us per call (log on: every "
                   L"call writes a line)\n",
                   int(items.size()), queries, total * 1e6 / double(items.size()) / repeat,
                   total * 1e6 / double(queries));
  }

  for (Overlay& overlay : overlays)
    if (overlay.handler) overlay.handler->Release();
  CoUninitialize();
  if (logTail > 0) PrintLogTail(logTail);
  return 0;
}
