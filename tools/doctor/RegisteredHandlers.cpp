/*
 * Creates each of our handlers through COM and records how far it got, along with the server path
 * and version found in the registry. A handler that cannot be created still gets its entry, so the
 * result matches OurHandlers() one to one.
 */
#include "doctor/RegisteredHandlers.h"

#include "doctor/FileVersion.h"
#include "doctor/RegistryNames.h"
#include "doctor/RegistryRead.h"
#include "doctor/Slots.h"

namespace ssio::doctor {

HRESULT RegisteredHandler::Ask(const std::wstring& path) const {
  // Without an object the caller gets the creation error as the answer.
  if (!object) return created;
  return object->IsMemberOf(path.c_str(), 0);
}

std::vector<RegisteredHandler> CreateRegisteredHandlers() {
  std::vector<RegisteredHandler> handlers;
  handlers.reserve(OurHandlers().size());
  for (const OurHandler& handler : OurHandlers()) {
    handlers.emplace_back();
    RegisteredHandler& registered = handlers.back();
    // Points into the static list, which outlives these entries.
    registered.handler = &handler;
    registered.serverPath = ReadStoredValue(HKEY_LOCAL_MACHINE, ServerKey(handler.classIdText), nullptr, OwnView())
                                .Text();
    if (!registered.serverPath.empty()) registered.serverVersion = FileVersionText(registered.serverPath);
    registered.created = CoCreateInstance(handler.facts->classId, nullptr, CLSCTX_INPROC_SERVER,
                                          IID_IShellIconOverlayIdentifier, registered.object.put_void());
    if (FAILED(registered.created)) {
      registered.object.reset();
      continue;
    }
    // Zeroed, so the icon file reads as empty if GetOverlayInfo writes nothing.
    wchar_t iconFile[MAX_PATH] = {};
    registered.infoResult = registered.object->GetOverlayInfo(iconFile, MAX_PATH, &registered.iconIndex,
                                                              &registered.iconFlags);
    registered.iconFile = iconFile;
    // The index means something only when the handler sets this flag.
    if (!(registered.iconFlags & ISIOI_ICONINDEX)) registered.iconIndex = 0;
    registered.object->GetPriority(&registered.priority);
  }
  return handlers;
}

}  // namespace ssio::doctor
