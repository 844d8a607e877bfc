/*
 * Gives overlay tests a private registry and log folder, bencode text, and handlers whose answers
 * can be asserted. The environment is built before the module is loaded, so the module meets the
 * redirected settings from its start. Settings are changed through the scratch key, and the log is
 * read back from the scratch folder. Teardown runs the other way: handlers, then module, then
 * environment.
 */
#include "overlay/OverlayFixture.h"

namespace ssio::test {

namespace {

const wchar_t kUserShellFolders[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
const wchar_t kSettingsKey[] = L"Software\\Veltaro\\Sync";

std::string Narrow(const std::wstring& text) {
  std::string result;
  for (wchar_t c : text) result += static_cast<char>(c);
  return result;
}

}  // namespace

std::string BInt(long long value) { return "i" + std::to_string(value) + "e"; }

std::string BStr(const std::string& bytes) { return std::to_string(bytes.size()) + ":" + bytes; }

// Keys are encoded here but values are inserted as they are, so they must already be bencode: key
// "a" with BInt(1) gives "d1:ai1ee".
std::string BDict(const std::vector<std::pair<std::string, std::string>>& entries) {
  std::string text = "d";
  for (const auto& entry : entries) text += BStr(entry.first) + entry.second;
  return text + "e";
}

OverlayEnvironment::OverlayEnvironment() : m_currentUser(HKEY_CURRENT_USER) {
  std::wstring appData = m_scratch / L"AppData";
  // The && chain stops at the first failure, so nothing is written unless the redirection worked.
  m_ok = m_currentUser.Ok() && SetString(CurrentUser(), kUserShellFolders, L"AppData", appData) &&
         MakeDirs(appData + L"\\Veltaro Sync") && SetEnableOverlay(1);
}

bool OverlayEnvironment::SetEnableOverlay(DWORD value) {
  return SetDword(CurrentUser(), kSettingsKey, L"EnableOverlay", value);
}

// Takes type and bytes separately, so a test can store a value that is not a well-formed DWORD.
bool OverlayEnvironment::SetEnableOverlayRaw(DWORD type, const std::vector<BYTE>& data) {
  return RegSetKeyValueW(CurrentUser(), kSettingsKey, L"EnableOverlay", type, data.data(), DWORD(data.size())) ==
         ERROR_SUCCESS;
}

bool OverlayEnvironment::RemoveEnableOverlay() { return DeleteValue(CurrentUser(), kSettingsKey, L"EnableOverlay"); }

// Takes ShellExtLog away together with EnableOverlay, as both live under this key.
bool OverlayEnvironment::RemoveSettingsKey() { return RegDeleteTreeW(CurrentUser(), kSettingsKey) == ERROR_SUCCESS; }

bool OverlayEnvironment::SetLog(bool on) { return SetDword(CurrentUser(), kSettingsKey, L"ShellExtLog", on ? 1 : 0); }

std::wstring OverlayEnvironment::LogPath() const { return m_scratch / L"AppData\\Veltaro Sync\\ShellExtIO.log"; }

std::vector<std::wstring> OverlayEnvironment::LogMessages() const {
  std::string bytes = ReadFileBytes(LogPath());
  std::wstring text(bytes.size() / 2, L'\0');
  // Joins byte pairs low byte first; the unsigned casts keep bytes from 0x80 up from
  // sign-extending into the high half.
  for (size_t i = 0; i < text.size(); ++i)
    text[i] = wchar_t(static_cast<unsigned char>(bytes[2 * i]) | (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
  // "yyyy-MM-dd HH:mm:ss (name.exe:pid) message"
  wchar_t program[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, program, MAX_PATH);
  std::wstring name = program;
  std::wstring tag = L" (" + name.substr(name.find_last_of(L'\\') + 1) + L":" +
                     std::to_wstring(GetCurrentProcessId()) + L") ";
  std::vector<std::wstring> messages;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(L"\r\n", start);
    if (end == std::wstring::npos) end = text.size();
    std::wstring line = text.substr(start, end - start);
    // The timestamp fills the first 19 characters, so the tag must start at index 19. Lines from
    // other processes or too short to hold it are dropped.
    if (line.size() >= 19 + tag.size() && line.compare(19, tag.size(), tag) == 0)
      messages.push_back(line.substr(19 + tag.size()));
    start = end + 2;
  }
  return messages;
}

void OverlayTest::SetUp() {
  ASSERT_TRUE(env.Ok());
  module = std::make_unique<ModuleUnderTest>();
  ASSERT_TRUE(module->Loaded());
  *rw.Out() = module->Handler(kRWClsid).Detach();
  *ro.Out() = module->Handler(kROClsid).Detach();
  *done.Out() = module->Handler(kDoneClsid).Detach();
  ASSERT_TRUE(rw && ro && done);
}

void OverlayTest::TearDown() {
  // The handlers' code lives in the module, so their references are released before it goes.
  rw.Reset();
  ro.Reset();
  done.Reset();
  module.reset();
}

namespace {

::testing::AssertionResult Answers(IShellIconOverlayIdentifier* handler, const std::wstring& path, HRESULT expected) {
  // Compares the exact HRESULT, so an error code fails both Claims and Declines instead of passing
  // as a "no".
  HRESULT hr = handler->IsMemberOf(path.c_str(), 0);
  if (hr == expected) return ::testing::AssertionSuccess();
  char code[16];
  wsprintfA(code, "0x%08lX", static_cast<unsigned long>(hr));
  return ::testing::AssertionFailure() << "IsMemberOf(" << Narrow(path) << ") returned " << code;
}

}  // namespace

::testing::AssertionResult Claims(IShellIconOverlayIdentifier* handler, const std::wstring& path) {
  return Answers(handler, path, S_OK);
}

::testing::AssertionResult Declines(IShellIconOverlayIdentifier* handler, const std::wstring& path) {
  return Answers(handler, path, S_FALSE);
}

}  // namespace ssio::test
