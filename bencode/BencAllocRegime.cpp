/*
 * Makes the parser's string records through BencString::NewOwned, the same way for keys and
 * values, and answers false to keeping integer tokens as text.
 */
#include "bencode/BencAllocRegime.h"

namespace ssio {

BencEntity::AllocRegime::~AllocRegime() = default;

bool BencEntity::AllocRegime::KeepIntegerText() { return false; }

BencString* BencEntity::AllocateMemRegime::MakeKey(const uint8_t* data, uint32_t length) {
  return BencString::NewOwned(data, length);
}

BencString* BencEntity::AllocateMemRegime::MakeValue(const uint8_t* data, uint32_t length) {
  return BencString::NewOwned(data, length);
}

bool BencEntity::AllocateMemRegime::KeepIntegerText() { return false; }

}  // namespace ssio
