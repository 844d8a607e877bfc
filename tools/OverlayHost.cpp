// Does with the overlay handlers what Explorer does: loads the module,
// creates each handler through its class factory, and asks each once for
// its icon and priority.
#include <windows.h>
#include <shlobj.h>

#include <cstdio>
#include <string>

namespace {

struct HandlerClass {
  const wchar_t* name;
  GUID clsid;
};

const HandlerClass kHandlers[] = {
    {L"read-write folder", {0x581FFA02, 0xFC33, 0x0003, {0x04, 0x02, 0x95, 0x00, 0x3A, 0x5C, 0xDE, 0x89}}},
    {L"read-only folder", {0x581FFA03, 0xFC33, 0x0003, {0x04, 0x02, 0x95, 0x00, 0x3A, 0x5C, 0xDE, 0x89}}},
    {L"Done", {0x581FFA04, 0xFC33, 0x0003, {0x04, 0x02, 0x95, 0x00, 0x3A, 0x5C, 0xDE, 0x89}}},
};

using GetClassObjectFn = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);

std::wstring ModuleNextToUs() {
  wchar_t path[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring text(path, n);
  return text.substr(0, text.find_last_of(L'\\')) + L"\\SyncShellIconOverlay.dll";
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::wstring modulePath = argc > 1 ? argv[1] : ModuleNextToUs();
  HMODULE module = LoadLibraryW(modulePath.c_str());
  if (!module) {
    std::fwprintf(stderr, L"cannot load %ls (error %lu)\n", modulePath.c_str(), GetLastError());
    return 1;
  }
  auto getClassObject = reinterpret_cast<GetClassObjectFn>(
      reinterpret_cast<void (*)()>(GetProcAddress(module, "DllGetClassObject")));
  if (!getClassObject) {
    std::fwprintf(stderr, L"%ls exports no DllGetClassObject\n", modulePath.c_str());
    return 1;
  }
  std::wprintf(L"module %ls\n\n", modulePath.c_str());
  for (const HandlerClass& handler : kHandlers) {
    wchar_t clsidText[64];
    StringFromGUID2(handler.clsid, clsidText, 64);
    std::wprintf(L"%ls handler %ls\n", handler.name, clsidText);
    IClassFactory* factory = nullptr;
    HRESULT hr = getClassObject(handler.clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(hr)) {
      std::wprintf(L"  DllGetClassObject failed: 0x%08lX\n\n", hr);
      continue;
    }
    IShellIconOverlayIdentifier* overlay = nullptr;
    hr = factory->CreateInstance(nullptr, IID_IShellIconOverlayIdentifier, reinterpret_cast<void**>(&overlay));
    factory->Release();
    if (FAILED(hr)) {
      std::wprintf(L"  CreateInstance failed: 0x%08lX\n\n", hr);
      continue;
    }
    wchar_t iconFile[MAX_PATH] = {};
    int index = -1;
    DWORD flags = 0;
    hr = overlay->GetOverlayInfo(iconFile, MAX_PATH, &index, &flags);
    std::wprintf(L"  GetOverlayInfo 0x%08lX: %ls", hr, iconFile);
    if (flags & ISIOI_ICONINDEX) std::wprintf(L" index %d", index);
    std::wprintf(L" (flags %lu)\n", flags);
    int priority = -1;
    hr = overlay->GetPriority(&priority);
    std::wprintf(L"  GetPriority 0x%08lX: %d\n\n", hr, priority);
    overlay->Release();
  }
  FreeLibrary(module);
  return 0;
}
