#include "doctor/RegisteredHandlers.h"

#include "doctor/RegistryRead.h"
#include "doctor/Slots.h"

namespace ssio::doctor {

HRESULT RegisteredHandler::Ask(const std::wstring& path) const {
  if (!object) return created;
  return object->IsMemberOf(path.c_str(), 0);
}

std::wstring FileVersionText(const std::wstring& path) {
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
  if (size == 0) return std::wstring();
  std::vector<BYTE> block(size);
  if (!GetFileVersionInfoW(path.c_str(), 0, size, block.data())) return std::wstring();
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) || fixed == nullptr)
    return std::wstring();
  return std::to_wstring(HIWORD(fixed->dwFileVersionMS)) + L"." + std::to_wstring(LOWORD(fixed->dwFileVersionMS)) +
         L"." + std::to_wstring(HIWORD(fixed->dwFileVersionLS));
}

std::vector<RegisteredHandler> CreateRegisteredHandlers() {
  std::vector<RegisteredHandler> handlers;
  handlers.reserve(OurHandlers().size());
  for (const OurHandler& handler : OurHandlers()) {
    handlers.emplace_back();
    RegisteredHandler& registered = handlers.back();
    registered.handler = &handler;
    registered.serverPath = ReadStoredValue(HKEY_LOCAL_MACHINE,
                                            std::wstring(L"Software\\Classes\\CLSID\\") + handler.classIdText +
                                                L"\\InprocServer32",
                                            nullptr, OwnView())
                                .Text();
    if (!registered.serverPath.empty()) registered.serverVersion = FileVersionText(registered.serverPath);
    registered.created = CoCreateInstance(handler.classId, nullptr, CLSCTX_INPROC_SERVER,
                                          IID_IShellIconOverlayIdentifier, registered.object.Out());
    if (FAILED(registered.created)) {
      registered.object.Reset();
      continue;
    }
    wchar_t iconFile[MAX_PATH] = {};
    registered.infoResult = registered.object->GetOverlayInfo(iconFile, MAX_PATH, &registered.iconIndex,
                                                              &registered.iconFlags);
    registered.iconFile = iconFile;
    if (!(registered.iconFlags & ISIOI_ICONINDEX)) registered.iconIndex = 0;
    registered.object->GetPriority(&registered.priority);
  }
  return handlers;
}

}  // namespace ssio::doctor
