#pragma once
// A network share that a test can slow down and kill: a folder of its own
// on the FUSE file system of tests/support/TestShareFs.c, served by Wine
// as \\<server>\<name> (the fixture links $WINEPREFIX/dosdevices/unc/<server>
// to the mount point before the prefix's wineserver starts) and reached
// without the share through its drive path, so a test can build a tree and
// compare the answers on both. The share's delay, its death and its count
// of operations go through control files beside the mount, never through
// the share itself.
//
// The fixture (tests/support/share-fixture.sh, run by ctest as the fixture
// TestShare) tells the program through the environment:
//   SSIO_TEST_SHARE          the server name
//   SSIO_TEST_SHARE_BACKING  the Unix folder behind the mount
//   SSIO_TEST_SHARE_CONTROL  the Unix folder of the control files
//   SSIO_TEST_SHARE_SKIP     why there is none (its probe of the platform)
//
// Wine facts the tests keep to: a call on a dead share blocks only its own
// thread; process exit waits for a blocked call, so the share answers again
// before the process ends (the destructor sees to it); a successful open is
// finished by the wineserver after the caller's own lookups, and a share
// that dies between the two blocks every thread of the prefix (Windows has
// no such case): a test kills the share before its calls, never during one.
#include <map>
#include <string>

namespace ssio::test {

struct ShareCounts {
  long total = -1;  // operations that reached the share; -1: not read
  long blocked = 0;  // waiting in a dead share now
  std::map<std::string, long> perPath;  // by the share's own path (/name/...)
};

class TestShare {
 public:
  TestShare();
  // Answers again first, so no call of the process stays blocked.
  ~TestShare();
  TestShare(const TestShare&) = delete;
  TestShare& operator=(const TestShare&) = delete;

  enum class State {
    kServes,       // ready
    kUnavailable,  // no test share on this machine: skip, with Why()
    kBroken,       // the fixture says there is one, but it does not serve: fail
  };
  State Status() const { return m_state; }
  const std::wstring& Why() const { return m_why; }

  // The share's folder by its drive path (Z:\...), and as \\server\name.
  const std::wstring& Local() const { return m_local; }
  const std::wstring& Root() const { return m_root; }
  std::wstring Unc(const std::wstring& localPath) const;

  bool AnswerAtOnce();
  bool Delay(unsigned milliseconds);  // per operation
  bool Kill();                        // every operation blocks
  // Every operation on the folder at relative (below the share's root, with
  // backslashes) and below it blocks; the rest of the share answers.
  bool Hang(const std::wstring& relative);

  // The counts as the share last wrote them (within a few milliseconds).
  ShareCounts Counts() const;
  // Read again until they stop changing for quietMs.
  ShareCounts SettledCounts(unsigned quietMs = 100) const;

 private:
  bool SetMode(const char* text);

  State m_state = State::kUnavailable;
  std::wstring m_why;
  std::wstring m_name;
  std::wstring m_local;
  std::wstring m_root;
  std::wstring m_controlFile;
  std::wstring m_countsFile;
};

}  // namespace ssio::test
