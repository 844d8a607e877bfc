#pragma once
// The parser's way of building entities; not for readers of values.
#include "bencode/BencContainers.h"
#include "bencode/BencEntity.h"

namespace ssio {

struct BencEntityAccess {
  // Each expects an entity of kind none and takes ownership of the record.
  static void SetInteger(BencEntity& e, int64_t value) noexcept {
    e.m_payload.integer = value;
    e.m_kind = BencEntity::kInteger;
  }
  static void AdoptString(BencEntity& e, BencString* s) noexcept {
    e.m_payload.string = s;
    e.m_kind = BencEntity::kString;
  }
  static void AdoptList(BencEntity& e, BencList* list) noexcept {
    e.m_payload.list = list;
    e.m_kind = BencEntity::kList;
  }
  static void AdoptDictionary(BencEntity& e, BencDictionary* dictionary) noexcept {
    e.m_payload.dictionary = dictionary;
    e.m_kind = BencEntity::kDictionary;
  }
  static BencList* MutableList(BencEntity& e) noexcept {
    return e.m_kind == BencEntity::kList ? e.m_payload.list : nullptr;
  }
  static BencDictionary* MutableDictionary(BencEntity& e) noexcept {
    return e.m_kind == BencEntity::kDictionary ? e.m_payload.dictionary : nullptr;
  }
};

}  // namespace ssio
