// The folders the Done decision probes above an item, in order, for every
// path form: drive, UNC, long-path, device and relative paths.
#include <gtest/gtest.h>

#include <cwchar>
#include <string>
#include <vector>

#include "overlay/RootCandidates.h"

namespace ssio {
namespace {

std::vector<std::wstring> CandidatesOf(const std::wstring& path) {
  std::vector<std::wstring> candidates;
  RootCandidates walk(path);
  while (walk.Next()) {
    std::wstring candidate = path.substr(0, walk.Length());
    EXPECT_EQ(std::wstring(walk.Folder().Path()), candidate + L"\\.sync\\ID:_TYPE");
    candidates.push_back(candidate);
  }
  EXPECT_FALSE(walk.Next()) << "stays finished";
  return candidates;
}

struct CandidateCase {
  std::wstring path;
  std::vector<std::wstring> candidates;
};

// Down to the root of the item's volume, that root included: the drive or
// the share. Nothing above a share is probed (\\server would ask the server
// for a share named .sync, a lone backslash would look up a host named
// .sync), nor the empty prefix, which could not count as a root anyway.
TEST(RootCandidates, NearestFirstDownToTheRootOfTheVolume) {
  const CandidateCase cases[] = {
      {L"C:\\S\\docs\\a.txt", {L"C:\\S\\docs", L"C:\\S", L"C:"}},
      {L"C:\\a", {L"C:"}},
      {L"c:\\S\\a", {L"c:\\S", L"c:"}},
      {L"\\\\server\\share\\dir\\f.txt", {L"\\\\server\\share\\dir", L"\\\\server\\share"}},
      {L"\\\\server\\share\\f.txt", {L"\\\\server\\share"}},
      {L"\\\\server\\share\\", {L"\\\\server\\share"}},
      {L"\\\\server\\share", {}},
      {L"\\\\server\\f.txt", {}},
      {L"\\\\server", {}},
      {L"\\\\?\\C:\\S\\a.txt", {L"\\\\?\\C:\\S", L"\\\\?\\C:"}},
      {L"\\\\?\\C:\\a", {L"\\\\?\\C:"}},
      {L"\\\\?\\UNC\\server\\share\\dir\\f", {L"\\\\?\\UNC\\server\\share\\dir", L"\\\\?\\UNC\\server\\share"}},
      {L"\\\\?\\UNC\\server\\share\\f", {L"\\\\?\\UNC\\server\\share"}},
      {L"\\\\?\\unc\\server\\share\\f", {L"\\\\?\\unc\\server\\share"}},
      {L"\\\\?\\UNC\\server\\f", {}},
      {L"\\\\?\\Volume{00000000-0000-0000-0000-000000000000}\\S\\a",
       {L"\\\\?\\Volume{00000000-0000-0000-0000-000000000000}\\S", L"\\\\?\\Volume{00000000-0000-0000-0000-000000000000}"}},
      {L"\\\\.\\C:\\S\\a", {L"\\\\.\\C:\\S", L"\\\\.\\C:"}},
      {L"\\\\.\\UNC\\server\\share\\f", {L"\\\\.\\UNC\\server\\share"}},
      {L"x\\a.t", {L"x"}},
      {L"x\\y\\a.t", {L"x\\y", L"x"}},
      {L"C:x\\a.t", {L"C:x"}},
      {L"\\S\\a.txt", {L"\\S"}},
      {L"\\a.txt", {}},
      {L"C:\\S\\", {L"C:\\S", L"C:"}},
      {L"C:\\\\a", {L"C:\\", L"C:"}},
      {L"a.txt", {}},
      {L"", {}},
      {L"\\", {}},
      {L"\\\\", {}},
      {L"\\\\?\\", {}},
      {L"C:", {}},
      // Spelled with slashes, through the NT prefix or GLOBALROOT: the walk
      // still stops at the drive or the share (it cuts at backslashes only).
      {L"//srv/share/x", {}},
      {L"//srv/share\\d\\f", {L"//srv/share\\d", L"//srv/share"}},
      {L"/\\srv\\share\\f", {L"/\\srv\\share"}},
      {L"\\??\\C:\\x", {L"\\??\\C:"}},
      {L"\\??\\UNC\\srv\\s\\x", {L"\\??\\UNC\\srv\\s"}},
      {L"\\\\?\\UNC\\srv\\s\\x", {L"\\\\?\\UNC\\srv\\s"}},
      {L"\\\\?\\GLOBALROOT\\Device\\Mup\\srv\\s\\x", {L"\\\\?\\GLOBALROOT\\Device\\Mup\\srv\\s"}},
      {L"\\\\?\\GLOBALROOT\\Device\\HarddiskVolume2\\S\\a",
       {L"\\\\?\\GLOBALROOT\\Device\\HarddiskVolume2\\S", L"\\\\?\\GLOBALROOT\\Device\\HarddiskVolume2"}},
  };
  for (const CandidateCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "path of " << c.path.size() << " units");
    EXPECT_EQ(CandidatesOf(c.path), c.candidates);
  }
}

TEST(RootCandidates, OneCandidatePerBackslashOfAVeryLongPath) {
  std::wstring path = L"C:";
  for (int i = 0; i < 20000; ++i) path += L"\\d";
  RootCandidates walk(path);
  size_t count = 0;
  size_t last = path.size();
  while (walk.Next()) {
    ASSERT_LT(walk.Length(), last);
    last = walk.Length();
    ++count;
  }
  EXPECT_EQ(count, 20000u);
  EXPECT_EQ(last, 2u) << "C: is the last candidate";
}

}  // namespace
}  // namespace ssio
