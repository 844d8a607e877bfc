// The folders the Done decision probes above an item, in order, for every
// path form: drive, UNC, long-path and relative paths.
#include <gtest/gtest.h>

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
    EXPECT_EQ(std::wstring(walk.IdPath()), candidate + L"\\.sync\\ID");
    candidates.push_back(candidate);
  }
  EXPECT_FALSE(walk.Next()) << "stays finished";
  return candidates;
}

struct CandidateCase {
  std::wstring path;
  std::vector<std::wstring> candidates;
};

TEST(RootCandidates, NearestFirstDownToTheLastBackslash) {
  const CandidateCase cases[] = {
      {L"C:\\S\\docs\\a.txt", {L"C:\\S\\docs", L"C:\\S", L"C:"}},
      {L"C:\\a", {L"C:"}},
      {L"\\\\server\\share\\dir\\f.txt", {L"\\\\server\\share\\dir", L"\\\\server\\share", L"\\\\server", L"\\", L""}},
      {L"\\\\?\\C:\\S\\a.txt", {L"\\\\?\\C:\\S", L"\\\\?\\C:", L"\\\\?", L"\\", L""}},
      {L"\\\\?\\UNC\\server\\share\\f", {L"\\\\?\\UNC\\server\\share", L"\\\\?\\UNC\\server", L"\\\\?\\UNC", L"\\\\?",
                                          L"\\", L""}},
      {L"x\\a.t", {L"x"}},
      {L"\\a.txt", {L""}},
      {L"C:\\S\\", {L"C:\\S", L"C:"}},
      {L"C:\\\\a", {L"C:\\", L"C:"}},
      {L"a.txt", {}},
      {L"", {}},
      {L"\\", {L""}},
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
