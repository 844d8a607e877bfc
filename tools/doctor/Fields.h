#pragma once
// One description of a report's fields that feeds both its text and its
// JSON, so the two cannot list different fields.
#include <cstdint>
#include <string>
#include <vector>

#include "doctor/Json.h"

namespace ssio::doctor {

struct Field {
  const char* key;       // the JSON key
  const wchar_t* label;  // the text's word for it; null: JSON only
  std::wstring text;     // the value, for a text field
  bool isNumber = false;
  int64_t number = 0;

  static Field Text(const char* key, const wchar_t* label, std::wstring text) { return {key, label, std::move(text)}; }
  static Field Number(const char* key, const wchar_t* label, int64_t number) {
    return {key, label, std::wstring(), true, number};
  }
};

// One JSON object of the fields (into an array when key is null).
void WriteFields(const std::vector<Field>& fields, JsonWriter& json, const char* key = nullptr);
// "label value, label value" of the fields that have a label, values shown
// escaped (they come from the registry and the file system).
std::wstring PrintFields(const std::vector<Field>& fields);

}  // namespace ssio::doctor
