#include "server/ExplorerOrder.h"

#include <gtest/gtest.h>

#include <string>

#include "support/SyncTree.h"

namespace ssio {
namespace {

bool Less(const std::wstring& a, const std::wstring& b) { return ExplorerOrderLess(a.data(), a.size(), b.data(), b.size()); }

TEST(ExplorerOrder, ComparesKeyNamesOrdinallyWithoutRegardToCase) {
  const struct {
    const wchar_t* a;
    const wchar_t* b;
    bool less;
  } cases[] = {
      {L"!Veltaro Sync 2.4.3Done", L"!Veltaro Sync 2.4.3RO", true},
      {L"!Veltaro Sync 2.4.3RO", L"!Veltaro Sync 2.4.3RW", true},
      {L"!Veltaro Sync 2.4.3RW", L" Other", false},  // a blank sorts before "!"
      {L"!Veltaro", L"OneDrive1", true},
      {L"abc", L"ABD", true},                           // case does not count
      {L"ABC", L"abc", false},                          // equal without case
      {L"abc", L"abc", false},
      {L"_x", L"a", false},                             // "_" sorts after the letters, as upper case
      {L"ab", L"abc", true},                            // a prefix first
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Less(c.a, c.b), c.less) << test::Utf8(c.a) << " < " << test::Utf8(c.b);
  }
}

}  // namespace
}  // namespace ssio
