/*
 * Builds JSON text by appending, with one flag in place of a stack of open objects and arrays.
 * Each value or opening bracket goes through Key, which adds the comma and the name. The caller
 * must pair each Begin with its End, since nesting is not checked.
 */
#include "doctor/Json.h"

#include <windows.h>

#include <cstdio>

namespace ssio::doctor {

// An empty text returns early because WideCharToMultiByte fails on a length of 0.
std::string Utf8(const std::wstring& text) {
  if (text.empty()) return std::string();
  int bytes = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(size_t(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), &out[0], bytes, nullptr, nullptr);
  return out;
}

// Array elements pass a null key and get the comma alone.
void JsonWriter::Key(const char* key) {
  if (!m_first) m_text += ',';
  m_first = false;
  if (key == nullptr) return;
  m_text += '"';
  m_text += key;  // our keys are plain ASCII names
  m_text += "\":";
}

JsonWriter& JsonWriter::BeginObject(const char* key) {
  Key(key);
  m_text += '{';
  m_first = true;
  return *this;
}

JsonWriter& JsonWriter::EndObject() {
  m_text += '}';
  // Whatever encloses the closed object now has a member, so the next one needs a comma: {"a":{}
  // is followed by ,"b":1.
  m_first = false;
  return *this;
}

JsonWriter& JsonWriter::BeginArray(const char* key) {
  Key(key);
  m_text += '[';
  m_first = true;
  return *this;
}

JsonWriter& JsonWriter::EndArray() {
  m_text += ']';
  m_first = false;
  return *this;
}

JsonWriter& JsonWriter::String(const char* key, const std::wstring& value) {
  Key(key);
  m_text += '"';
  for (char c : Utf8(value)) {
    switch (c) {
      case '"': m_text += "\\\""; break;
      case '\\': m_text += "\\\\"; break;
      case '\n': m_text += "\\n"; break;
      case '\r': m_text += "\\r"; break;
      case '\t': m_text += "\\t"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\u%04x", unsigned(static_cast<unsigned char>(c)));
          m_text += escape;
        } else {
          m_text += c;
        }
    }
  }
  m_text += '"';
  return *this;
}

JsonWriter& JsonWriter::Number(const char* key, int64_t value) {
  Key(key);
  m_text += std::to_string(value);
  return *this;
}

JsonWriter& JsonWriter::Bool(const char* key, bool value) {
  Key(key);
  m_text += value ? "true" : "false";
  return *this;
}

JsonWriter& JsonWriter::Null(const char* key) {
  Key(key);
  m_text += "null";
  return *this;
}

}  // namespace ssio::doctor
