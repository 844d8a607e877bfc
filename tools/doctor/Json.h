#pragma once
// The one JSON object a --json run prints: built as text while the command
// runs, keys in the order written. Strings are UTF-16 in, UTF-8 out.
#include <cstdint>
#include <string>

namespace ssio::doctor {

class JsonWriter {
 public:
  JsonWriter& BeginObject(const char* key = nullptr);
  JsonWriter& EndObject();
  JsonWriter& BeginArray(const char* key = nullptr);
  JsonWriter& EndArray();
  JsonWriter& String(const char* key, const std::wstring& value);
  JsonWriter& String(const std::wstring& value) { return String(nullptr, value); }
  JsonWriter& Number(const char* key, int64_t value);
  JsonWriter& Bool(const char* key, bool value);
  JsonWriter& Null(const char* key);

  const std::string& Text() const { return m_text; }

 private:
  void Key(const char* key);
  std::string m_text;
  bool m_first = true;
};

// UTF-8 of UTF-16 text; unpaired surrogates become U+FFFD.
std::string Utf8(const std::wstring& text);

}  // namespace ssio::doctor
