#pragma once
// How the parser turns byte ranges of its input into string records.
#include <cstdint>

#include "bencode/BencEntity.h"
#include "bencode/BencString.h"

namespace ssio {

class BencEntity::AllocRegime {
 public:
  virtual ~AllocRegime();
  // A new record for a dictionary key, owned by the caller; null when out
  // of memory.
  virtual BencString* MakeKey(const uint8_t* data, uint32_t length) = 0;
  // A new record for a string value, owned by the caller; null when out of
  // memory.
  virtual BencString* MakeValue(const uint8_t* data, uint32_t length) = 0;
  // Whether integer tokens stay text instead of being converted.
  virtual bool KeepIntegerText();
};

// Copies every key and value into owned storage, so a parsed value never
// refers back into the input buffer. The only regime in use; final, so the
// parser, which makes one for each call, calls it directly.
class BencEntity::AllocateMemRegime final : public virtual BencEntity::AllocRegime {
 public:
  BencString* MakeKey(const uint8_t* data, uint32_t length) override;
  BencString* MakeValue(const uint8_t* data, uint32_t length) override;
  bool KeepIntegerText() override;
};

}  // namespace ssio
