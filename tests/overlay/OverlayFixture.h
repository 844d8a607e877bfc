#pragma once
// What the overlay tests build on: sync folder trees written the way the
// sync client writes them (.sync\ID plus its _TYPE stream), a private
// HKEY_CURRENT_USER with the EnableOverlay switch and an application-data
// folder for the log, and the three handlers of the built module.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/ModuleUnderTest.h"
#include "support/RedirectedHive.h"
#include "support/ScratchDir.h"
#include "support/SyncTree.h"
#include "support/UncShare.h"

namespace ssio::test {

// Bencode pieces, written out by hand so a test shows the bytes it means.
std::string BInt(long long value);
std::string BStr(const std::string& bytes);
// The entries as given (the caller keeps keys in byte order).
std::string BDict(const std::vector<std::pair<std::string, std::string>>& entries);

// HKEY_CURRENT_USER redirected to a scratch key for the whole process (the
// loaded module included), with AppData pointing into a scratch folder that
// holds "Veltaro Sync", so the module's log lands there. EnableOverlay
// starts as 1.
class OverlayEnvironment {
 public:
  OverlayEnvironment();
  bool Ok() const { return m_ok; }
  const ScratchDir& Scratch() const { return m_scratch; }
  HKEY CurrentUser() const { return m_currentUser.Scratch(); }

  bool SetEnableOverlay(DWORD value);
  bool SetEnableOverlayRaw(DWORD type, const std::vector<BYTE>& data);
  bool RemoveEnableOverlay();
  bool RemoveSettingsKey();
  bool SetLog(bool on);

  std::wstring LogPath() const;
  // The message part of every line this process wrote to the log.
  std::vector<std::wstring> LogMessages() const;

 private:
  ScratchDir m_scratch;
  RedirectedHive m_currentUser;
  bool m_ok = false;
};

// The environment, then the module loaded and its three handlers made
// through the class factories, as Explorer gets them.
class OverlayTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The scratch folder's path + "\" + relative.
  std::wstring At(const std::wstring& relative) const { return env.Scratch() / relative; }

  OverlayEnvironment env;
  std::unique_ptr<ModuleUnderTest> module;
  ComRef<IShellIconOverlayIdentifier> rw, ro, done;
};

// S_OK or S_FALSE from the handler, as a bool: anything else fails the test.
::testing::AssertionResult Claims(IShellIconOverlayIdentifier* handler, const std::wstring& path);
::testing::AssertionResult Declines(IShellIconOverlayIdentifier* handler, const std::wstring& path);

}  // namespace ssio::test
