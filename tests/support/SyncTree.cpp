#include "support/SyncTree.h"

#include <windows.h>
#include <lmcons.h>

#include "support/ScratchDir.h"

namespace ssio::test {

std::string Record(long long type, long long mode, const std::string& owner) {
  return "d4:modei" + std::to_string(mode) + "e5:owner" + std::to_string(owner.size()) + ":" + owner + "4:typei" +
         std::to_string(type) + "ee";
}

bool MakeSyncRoot(const std::wstring& folder, const std::string* typeStream, IdForm form) {
  std::wstring id = folder + L"\\.sync\\ID";
  if (!MakeDirs(folder + L"\\.sync")) return false;
  if (form == IdForm::kDirectory) {
    if (!MakeDirs(id)) return false;
  } else if (!WriteFileBytes(id, "0123456789abcdef")) {  // the folder's ID; only its presence counts
    return false;
  }
  return typeStream == nullptr || WriteFileBytes(TypeStreamPath(folder), *typeStream);
}

std::wstring TypeStreamPath(const std::wstring& root) { return root + L"\\.sync\\ID:_TYPE"; }

std::string Utf8(const std::wstring& text) {
  if (text.empty()) return {};
  int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
  if (size <= 0) return {};
  std::string bytes(size_t(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), &bytes[0], size, nullptr, nullptr);
  return bytes;
}

std::wstring UserName() {
  wchar_t name[UNLEN + 1] = {};
  DWORD size = UNLEN + 1;
  if (!GetUserNameW(name, &size)) return {};
  return name;
}

std::string UserNameUtf8() { return Utf8(UserName()); }

}  // namespace ssio::test
