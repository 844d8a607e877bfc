/*
 * Reads the record below a sync folder's root in steps: open, read, parse, look up "type". It
 * returns at the first step that cannot go on, so later fields keep their defaults, such as
 * kMissing for the type.
 */
#include "doctor/RecordFacts.h"

#include "bencode/BencEntity.h"
#include "overlay/RecordStream.h"
#include "overlay/SyncFolderProbe.h"

namespace ssio::doctor {

RecordFacts ReadRecordFacts(const std::wstring& root) {
  RecordFacts facts;
  RecordStream stream(root.data(), root.size());
  facts.open = stream.IsOpen();
  if (!facts.open) return facts;
  facts.size = stream.Size();
  // A record over the bound keeps its first kMaxRecordBytes bytes for display but is not parsed.
  facts.bytes.resize(size_t(facts.size < kMaxRecordBytes ? facts.size : kMaxRecordBytes));
  if (!facts.bytes.empty()) facts.bytes.resize(stream.Read(&facts.bytes[0], uint32_t(facts.bytes.size())));
  if (facts.bytes.empty() || facts.size > kMaxRecordBytes) return facts;
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(facts.bytes.data());
  BencEntity entity;
  facts.parsed = BencEntity::Parse(bytes, entity, bytes + facts.bytes.size()) != nullptr && entity.IsDictionary();
  if (!facts.parsed) return facts;
  const BencEntity* type = entity.Lookup("type");
  if (type == nullptr) return facts;
  if (type->IsInteger()) {
    facts.type = TypeForm::kNumber;
    return facts;
  }
  // Set before the string test, so a list or dictionary also counts as kText, with a placeholder
  // as its text.
  facts.type = TypeForm::kText;
  if (!type->IsString()) {
    facts.typeText = L"(a list or dictionary)";
    return facts;
  }
  // Going through unsigned char keeps byte 0xE9 as character 0x00E9 instead of sign-extending it.
  const BencString* text = type->String();
  // Shown as bytes read one to a character, as a support engineer reads them.
  facts.typeText.assign(reinterpret_cast<const unsigned char*>(text->data),
                        reinterpret_cast<const unsigned char*>(text->data) + text->length);
  return facts;
}

}  // namespace ssio::doctor
