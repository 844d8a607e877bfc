// The doctor's JSON text: strings escaped as JSON requires, UTF-16 in and
// UTF-8 out, nesting and separators as written.
#include "doctor/Json.h"

#include <gtest/gtest.h>

namespace ssio::doctor {
namespace {

TEST(DoctorJson, StringsAreEscapedAndUtf8) {
  struct Case {
    std::wstring text;
    std::string json;
  };
  const Case cases[] = {
      {L"C:\\Sync\\a.txt", "\"C:\\\\Sync\\\\a.txt\""},
      {L"say \"hi\"", "\"say \\\"hi\\\"\""},
      {L"two\r\nlines\tand", "\"two\\r\\nlines\\tand\""},
      {std::wstring(L"nul\0x", 5) + L"\x1f", "\"nul\\u0000x\\u001f\""},
      {L"caf\u00e9", "\"caf\xc3\xa9\""},
      {L"\xd83d\xde00", "\"\xf0\x9f\x98\x80\""},  // a surrogate pair is one code point
      {L"\xd800", "\"\xef\xbf\xbd\""},             // an unpaired surrogate becomes U+FFFD
      {L"", "\"\""},
  };
  for (const Case& c : cases) {
    JsonWriter json;
    json.String(c.text);
    EXPECT_EQ(json.Text(), c.json);
  }
}

TEST(DoctorJson, ObjectsAndArraysNestWithSeparators) {
  JsonWriter json;
  json.BeginObject().String("a", L"x").Number("n", -42).Bool("t", true).Null("z");
  json.BeginArray("list").String(L"1").BeginObject().EndObject().BeginArray().EndArray().EndArray();
  json.BeginObject("o").Number("big", 9007199254740993LL).EndObject();
  json.EndObject();
  EXPECT_EQ(json.Text(),
            "{\"a\":\"x\",\"n\":-42,\"t\":true,\"z\":null,\"list\":[\"1\",{},[]],\"o\":{\"big\":9007199254740993}}");
}

}  // namespace
}  // namespace ssio::doctor
