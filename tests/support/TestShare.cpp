#include "support/TestShare.h"

#include <windows.h>

#include <atomic>
#include <memory>

#include "support/ScratchDir.h"
#include "support/UncShare.h"

namespace ssio::test {
namespace {

std::string Environment(const char* name) {
  char value[1024];
  DWORD length = GetEnvironmentVariableA(name, value, sizeof value);
  return length > 0 && length < sizeof value ? std::string(value, length) : std::string();
}

std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

}  // namespace

TestShare::TestShare() {
  const std::string skip = Environment("SSIO_TEST_SHARE_SKIP");
  const std::string server = Environment("SSIO_TEST_SHARE");
  if (!skip.empty()) {
    m_why = Wide(skip);
    return;
  }
  if (server.empty()) {
    m_why = L"no test share in this environment: the tests that need one run under ctest's fixture TestShare";
    return;
  }
  m_state = State::kBroken;
  if (!RunningUnderWine()) {
    m_why = L"the test share is made for Wine";
    return;
  }
  const std::wstring backing = DosName(Environment("SSIO_TEST_SHARE_BACKING"));
  const std::wstring control = DosName(Environment("SSIO_TEST_SHARE_CONTROL"));
  if (backing.empty() || control.empty()) {
    m_why = L"SSIO_TEST_SHARE_BACKING or SSIO_TEST_SHARE_CONTROL names no folder";
    return;
  }
  static std::atomic<unsigned> counter{0};
  wchar_t name[48];
  wsprintfW(name, L"s%lu-%u", GetCurrentProcessId(), counter++);
  m_name = name;
  m_local = backing + L"\\" + m_name;
  m_controlFile = control + L"\\" + m_name;
  m_countsFile = m_controlFile + L".counts";
  m_root = L"\\\\" + Wide(server) + L"\\" + m_name;
  RemoveTree(m_local);
  DeleteFileW(m_controlFile.c_str());
  DeleteFileW(m_countsFile.c_str());
  if (!CreateDirectoryW(m_local.c_str(), nullptr)) {
    m_why = L"cannot make " + m_local;
    return;
  }
  // The platform's answer through the share, not the module's.
  if (GetFileAttributesW(m_root.c_str()) == INVALID_FILE_ATTRIBUTES) {
    m_why = L"the fixture set up a share, but " + m_root + L" does not serve " + m_local;
    return;
  }
  m_state = State::kServes;
}

TestShare::~TestShare() {
  if (m_name.empty()) return;
  DeleteFileW(m_controlFile.c_str());
  RemoveTree(m_local);
  DeleteFileW(m_countsFile.c_str());
}

std::wstring TestShare::Unc(const std::wstring& localPath) const { return m_root + localPath.substr(m_local.size()); }

bool TestShare::SetMode(const char* text) {
  if (m_controlFile.empty()) return false;
  // Written beside it and renamed into place: the share never reads half.
  const std::wstring temp = m_controlFile + L".new";
  if (!WriteFileBytes(temp, text)) return false;
  return MoveFileExW(temp.c_str(), m_controlFile.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

bool TestShare::AnswerAtOnce() { return SetMode(""); }

bool TestShare::Delay(unsigned milliseconds) { return SetMode(("delay " + std::to_string(milliseconds)).c_str()); }

bool TestShare::Kill() { return SetMode("dead"); }

bool TestShare::Hang(const std::wstring& relative) {
  std::string sub;
  for (wchar_t c : relative) sub += c == L'\\' ? '/' : char(c);
  return SetMode(("hung " + sub).c_str());
}

ShareCounts TestShare::Counts() const {
  ShareCounts counts;
  if (m_countsFile.empty()) return counts;
  const std::string text = ReadFileBytes(m_countsFile);
  if (text.empty()) {
    counts.total = 0;
    return counts;
  }
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    const size_t space = line.find(' ');
    if (space == std::string::npos) continue;
    if (line.compare(0, space, "total") == 0) counts.total = std::atol(line.c_str() + space + 1);
    else if (line.compare(0, space, "blocked") == 0) counts.blocked = std::atol(line.c_str() + space + 1);
    else counts.perPath[line.substr(space + 1)] = std::atol(line.c_str());
  }
  return counts;
}

ShareCounts TestShare::SettledCounts(unsigned quietMs) const {
  ShareCounts last = Counts();
  for (int i = 0; i < 600; ++i) {
    Sleep(quietMs);
    ShareCounts now = Counts();
    if (now.total == last.total && now.blocked == last.blocked) return now;
    last = now;
  }
  return last;
}

}  // namespace ssio::test
