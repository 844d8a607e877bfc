// The verdict and record-status tables: a row for every value, in the
// enum's order, with the stable names a support tool's --json carries
// (spelled here on their own, so a changed table fails).
#include "overlay/VerdictText.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace ssio {
namespace {

// N is deduced from the table itself, so it is the real number of rows. The ASSERT leaves the
// helper when the counts differ, before names[i] could be read past its end.
template <class Enum, size_t N>
void ExpectRows(const EnumText<Enum> (&table)[N], const std::vector<std::wstring>& names) {
  ASSERT_EQ(N, names.size());
  std::set<std::wstring> seen;
  for (size_t i = 0; i < N; ++i) {
    EXPECT_EQ(int(table[i].value), int(i)) << "row " << i << " is out of the enum's order";
    EXPECT_EQ(table[i].name, names[i]);
    EXPECT_TRUE(seen.insert(table[i].name).second) << table[i].name;
    EXPECT_NE(std::wstring(table[i].description), L"") << table[i].name;
    // The lookup by value has to land on the same row as the index does.
    EXPECT_EQ(TextOf(table, Enum(i)).name, names[i]);
  }
  // Enum(N) is the first value without a row, 10 for the folder verdicts and 14 for the done
  // verdicts; the lookup must answer with its fallback name.
  EXPECT_EQ(std::wstring(TextOf(table, Enum(N)).name), L"unknown");
}

TEST(VerdictText, EveryFolderVerdictHasItsRow) {
  ExpectRows(kFolderVerdictText, {L"claimed", L"noPath", L"notSyncFolderRoot", L"noRecord", L"recordTooLarge",
                                  L"recordMalformed", L"typeMismatch", L"ownerMismatch", L"overlaysOff",
                                  L"outOfMemory"});
  EXPECT_EQ(std::wstring(Describe(FolderVerdict::kTypeMismatch)), L"sync folder root of the other type");
  // 99 is far outside the enum's ten values: the description falls back to "?", where the name
  // falls back to "unknown".
  EXPECT_EQ(std::wstring(Describe(FolderVerdict(99))), L"?");
}

TEST(VerdictText, EveryDoneVerdictHasItsRow) {
  ExpectRows(kDoneVerdictText, {L"claimed", L"notFound", L"folder", L"pathTooShort", L"overlaysOff", L"placeholder",
                                L"noSyncFolderRoot", L"noRecord", L"recordTooLarge", L"recordMalformed", L"modeOff",
                                L"ownerMismatch", L"gone", L"outOfMemory"});
  EXPECT_EQ(std::wstring(Describe(DoneVerdict::kOwnerMismatch)), L"its sync folder belongs to another user");
}

TEST(VerdictText, EveryRecordStatusHasItsRow) {
  ExpectRows(kRecordStatusText, {L"read", L"malformed", L"tooLarge", L"noMemory", L"noStream"});
}

}  // namespace
}  // namespace ssio
