#pragma once
// Our handlers as Explorer gets them: created through CoCreateInstance from
// whatever module is registered for our class identifiers, asked once for
// their icon and priority.
#include <windows.h>
#include <shlobj.h>

#include <string>
#include <vector>

#include "doctor/OurHandlers.h"
#include "win/ComPtr.h"

namespace ssio::doctor {

struct RegisteredHandler {
  const OurHandler* handler = nullptr;
  HRESULT created = E_FAIL;  // CoCreateInstance
  ComPtr<IShellIconOverlayIdentifier> object;
  HRESULT infoResult = E_FAIL;  // GetOverlayInfo
  std::wstring iconFile;
  int iconIndex = 0;
  DWORD iconFlags = 0;
  int priority = 0;
  std::wstring serverPath;     // InprocServer32 in this process's view
  std::wstring serverVersion;  // its FileVersion resource, empty when none

  bool Usable() const { return bool(object); }
  // IsMemberOf through COM: S_OK claims.
  HRESULT Ask(const std::wstring& path) const;
};

// Needs COM initialised on this thread. In OurHandlers() order.
std::vector<RegisteredHandler> CreateRegisteredHandlers();

}  // namespace ssio::doctor
