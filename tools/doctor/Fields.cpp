/*
 * Turns one list of fields into a JSON object or a line of text, both in list order.
 */
#include "doctor/Fields.h"

#include "doctor/Console.h"

namespace ssio::doctor {

void WriteFields(const std::vector<Field>& fields, JsonWriter& json, const char* key) {
  json.BeginObject(key);
  for (const Field& field : fields) {
    if (field.isNumber) json.Number(field.key, field.number);
    else json.String(field.key, field.text);
  }
  json.EndObject();
}

std::wstring PrintFields(const std::vector<Field>& fields) {
  std::wstring out;
  for (const Field& field : fields) {
    if (field.label == nullptr) continue;
    std::wstring value = field.isNumber ? std::to_wstring(field.number) : Visible(field.text);
    // Without this an empty value would leave its label bare. A field with a null label was
    // skipped above.
    if (value.empty()) value = L"(none)";
    out += (out.empty() ? L"" : L", ") + std::wstring(field.label) + L" " + value;
  }
  return out;
}

}  // namespace ssio::doctor
