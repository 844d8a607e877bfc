#pragma once
// A sync folder's _TYPE record as stored, for what the decisions do not
// keep: whether "type" is a number, text or missing (the module reads both
// of the last as 0), and the raw bytes for a support bundle.
#include <cstdint>
#include <string>

namespace ssio::doctor {

enum class TypeForm { kNumber, kText, kMissing };

struct RecordFacts {
  bool open = false;  // the stream opened
  uint64_t size = 0;
  std::string bytes;  // at most the record bound
  bool parsed = false;
  TypeForm type = TypeForm::kMissing;
  std::wstring typeText;  // the text, when stored as text
};

RecordFacts ReadRecordFacts(const std::wstring& root);

}  // namespace ssio::doctor
