// The formatter's %D: a dictionary prints its dump, null nothing, any
// other kind "invalid"; width and precision do not apply.
#include <gtest/gtest.h>

#include <string>

#include "BencodeTestSupport.h"
#include "bencode/BencEntity.h"
#include "text/strfmt.h"

namespace ssio::test {
namespace {

class BencFormat : public ::testing::Test {
 protected:
  void SetUp() override {
    // The fixture covers what the dump distinguishes: a string shown as hex (j is 6A, d is 64),
    // the secret key whose value is masked, and an integer.
    ASSERT_GE(ParseText("d5:owner2:jd6:secret1:x4:typei2ee", dictionary), 0);
    ASSERT_GE(ParseText("li1ee", list), 0);
  }
  BencEntity dictionary;
  BencEntity list;
  BencEntity none;
};

const char kDump[] = R"({ "owner": "6A64", "secret": ***, "type": 2 })";

TEST_F(BencFormat, DictionaryPrintsItsDumpText) {
  EXPECT_EQ(dictionary.DumpText(), kDump);
  // sizeof counts the terminator, so one is taken off; the text is plain ASCII and widens
  // character by character.
  EXPECT_EQ(FormatWide(L"record %D.", &dictionary), L"record " + std::wstring(kDump, kDump + sizeof kDump - 1) + L".");
  char narrow[128];
  FormatToBuffer(narrow, sizeof narrow, "<%D>", &dictionary);
  EXPECT_EQ(std::string(narrow), std::string("<") + kDump + ">");
}

TEST_F(BencFormat, OtherKindsPrintInvalidAndNullNothing) {
  // The null needs its cast because the argument list is variadic and carries no type of its own.
  EXPECT_EQ(FormatWide(L"[%D][%D][%D]", &list, &none, static_cast<const BencEntity*>(nullptr)), L"[invalid][invalid][]");
}

TEST_F(BencFormat, WidthAndPrecisionAreIgnored) {
  // The dump has 45 characters, so a width of 60 would pad it and a precision of 3 would cut it if
  // either applied.
  EXPECT_EQ(FormatWide(L"%60.3D|%-9D|%9D", &dictionary, &list, &list),
            std::wstring(kDump, kDump + sizeof kDump - 1) + L"|invalid|invalid");
}

TEST_F(BencFormat, TakesOneArgumentAndIsCutAtTheSinkLimit) {
  // The 42 comes out right only if %D takes exactly one argument.
  EXPECT_EQ(FormatWide(L"%D %d", &list, 42), L"invalid 42");
  char small[10];
  // Ten bytes hold nine characters and the terminator; the result counts what was written, not the
  // 45 the dump needs.
  EXPECT_EQ(FormatToBuffer(small, sizeof small, "%D", &dictionary), 9u);
  EXPECT_EQ(std::string(small), std::string(kDump, 9));
}

}  // namespace
}  // namespace ssio::test
