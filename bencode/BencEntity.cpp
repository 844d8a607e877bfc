/*
 * Releases nested values and reads typed fields out of parsed dictionaries. GetInt and GetWString
 * both go through Lookup, and a missing key or a value of the wrong kind gives zero or empty text
 * instead of an error.
 */
#include "bencode/BencEntity.h"

#include <cstring>

#include "bencode/BencContainers.h"
#include "bencode/WideText.h"

namespace ssio {
namespace {

bool IsContainer(uint8_t kind) { return kind == BencEntity::kList || kind == BencEntity::kDictionary; }

}  // namespace

void BencEntity::ReleasePayload() noexcept {
  uint8_t kind = m_kind;
  Payload payload = m_payload;
  // This entity becomes none first; from here on only the local copy refers to the payload.
  m_kind = kNone;
  m_payload.integer = 0;
  if (kind == kString) {
    delete payload.string;
    return;
  }
  if (!IsContainer(kind)) return;

  // Values come from untrusted files and may nest a million levels deep:
  // instead of recursing, every nested container is unhooked from its
  // parent and threaded onto a chain through its own record, and the
  // records are deleted one at a time once they hold no containers.
  BencReleaseLink pending;
  pending.record = kind == kList ? static_cast<void*>(payload.list) : static_cast<void*>(payload.dictionary);
  pending.kind = kind;
  auto unhook = [&pending](BencEntity& child) {
    if (!IsContainer(child.m_kind)) return;
    BencReleaseLink link;
    if (child.m_kind == kList) {
      child.m_payload.list->releaseNext = pending;
      link.record = child.m_payload.list;
    } else {
      child.m_payload.dictionary->releaseNext = pending;
      link.record = child.m_payload.dictionary;
    }
    link.kind = child.m_kind;
    pending = link;
    // The child must be none before its parent record is deleted, or its destructor would release
    // the container that is now on the chain.
    child.m_kind = kNone;
    child.m_payload.integer = 0;
  };
  while (pending.record) {
    BencReleaseLink current = pending;
    if (current.kind == kList) {
      BencList* list = static_cast<BencList*>(current.record);
      // Taken off the chain before the loop, since unhook pushes onto pending. For [[1],[2]] the
      // outer list goes first, then [2], then [1].
      pending = list->releaseNext;
      for (uint32_t i = 0; i < list->count; ++i) unhook(list->elements[i]);
      delete list;
    } else {
      BencDictionary* dictionary = static_cast<BencDictionary*>(current.record);
      pending = dictionary->releaseNext;
      // Unhooking changes values only, not tree links, so Next stays valid during the walk.
      for (BencDictionaryNode* node = dictionary->First(); node; node = BencDictionary::Next(node)) {
        unhook(node->value);
      }
      delete dictionary;
    }
  }
}

const BencEntity* BencEntity::Lookup(const char* key) const noexcept {
  if (m_kind != kDictionary || !key) return nullptr;
  BencString probe = BencString::External(key, static_cast<uint32_t>(std::strlen(key)));
  const BencDictionaryNode* node = m_payload.dictionary->Find(probe);
  return node ? &node->value : nullptr;
}

int32_t BencEntity::GetInt(const char* key) const noexcept {
  const BencEntity* value = Lookup(key);
  if (!value || value->m_kind != kInteger) return 0;
  // Going through unsigned types keeps the low 32 bits: 4294967301 gives 5, and 4294967295 gives
  // -1.
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value->m_payload.integer)));
}

std::wstring BencEntity::GetWString(const char* key) const {
  const BencEntity* value = Lookup(key);
  // ToWString itself returns empty text for other kinds, so only absence is tested here.
  return value ? value->ToWString() : std::wstring();
}

std::wstring BencEntity::ToWString() const {
  if (m_kind != kString) return std::wstring();
  return WideFromBencBytes(m_payload.string->data, m_payload.string->length);
}

}  // namespace ssio
