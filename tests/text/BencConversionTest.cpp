// The %D seam: the formatter prints a bencode value only through the printer
// that the bencode library registers, and knows nothing of bencode itself.
#include <gtest/gtest.h>

#include <string>

#include "text/FormatEngine.h"
#include "text/strfmt.h"

namespace ssio::test {
namespace {

const void* g_seen = nullptr;
int g_calls = 0;

void MarkerPrinter(FormatSink& sink, const void* entity) {
  g_seen = entity;
  ++g_calls;
  PrintPlainNarrowText(sink, "value");
}

// Puts a printer in place for one test and gives back the one before.
class BencConversion : public ::testing::Test {
 protected:
  void SetUp() override {
    g_seen = nullptr;
    g_calls = 0;
  }
  void TearDown() override { RegisterBencValuePrinter(m_before); }
  void Use(BencValuePrinter printer) { m_before = RegisterBencValuePrinter(printer); }

 private:
  BencValuePrinter m_before = nullptr;
};

TEST_F(BencConversion, TheRegisteredPrinterGetsThePointerAndTheSink) {
  Use(MarkerPrinter);
  const int value = 7;
  char narrow[32];
  EXPECT_EQ(FormatToBuffer(narrow, sizeof narrow, "<%D> %d", &value, 42), 10u);
  EXPECT_STREQ(narrow, "<value> 42");
  EXPECT_EQ(g_seen, &value);
  EXPECT_EQ(FormatWide(L"[%D]", &value), L"[value]");
  EXPECT_EQ(g_calls, 2);
}

TEST_F(BencConversion, NullPrintsNothingAndNeverReachesThePrinter) {
  Use(MarkerPrinter);
  EXPECT_EQ(FormatWide(L"[%D]", static_cast<const void*>(nullptr)), L"[]");
  EXPECT_EQ(g_calls, 0);
}

TEST_F(BencConversion, WithoutAPrinterAnyValueIsInvalid) {
  Use(nullptr);
  const int value = 7;
  EXPECT_EQ(FormatWide(L"[%D][%D]", &value, static_cast<const void*>(nullptr)), L"[invalid][]");
}

}  // namespace
}  // namespace ssio::test
