#pragma once
// The record of a bencode string value and of every dictionary key: counted
// bytes, any byte values, NUL included.
#include <cstdint>

#include "bencode/BencAlloc.h"

namespace ssio {

struct BencString : BencHeapObject<BencString> {
  // An owned record keeps a NUL just after its last byte (not counted in
  // length), so its bytes also read as C text; capacity is length + 1, at
  // least 16.
  static constexpr uint32_t kMinCapacity = 16;

  // Empty and external: owns nothing, data is null.
  BencString() noexcept = default;
  ~BencString();
  BencString(BencString&& other) noexcept;
  BencString& operator=(BencString&& other) noexcept;
  // Moving an in-place record makes an owned copy of its bytes; out of
  // memory, the target is left empty. Copies are explicit because an owned
  // copy can run out of memory.
  BencString(const BencString&) = delete;
  BencString& operator=(const BencString&) = delete;

  // A record over bytes it does not own (no copy is made).
  static BencString External(const void* bytes, uint32_t length) noexcept;
  // A new heap record owning a copy of the bytes; null when out of memory.
  static BencString* NewOwned(const void* bytes, uint32_t length) noexcept;

  // Replaces this record's content by an owned copy of the bytes; false
  // (and this record left unchanged) when out of memory.
  bool AssignOwned(const void* bytes, uint32_t length) noexcept;
  // Owned source: a new owned copy; external source: the same bytes shared.
  bool CopyFrom(const BencString& other) noexcept;

  void Release() noexcept;

  // Makes an owned record over bytes in the block that holds the record
  // itself (copied there by the caller): released with that block, never on
  // their own. NewOwned and dictionary keys are made so, one allocation each.
  void AdoptInPlace(uint8_t* bytes, uint32_t capacityInPlace, uint32_t lengthInPlace) noexcept;

  uint8_t* data = nullptr;
  uint32_t capacity = 0;
  uint32_t length = 0;
  bool external = true;
  // Owned bytes in the holder's own block (AdoptInPlace). Moving such a
  // record copies the bytes, since the block goes with its holder.
  bool inPlace = false;
};

// Capacity of an owned record of length bytes: length + 1, at least 16;
// 0 when that does not fit in 32 bits.
inline uint32_t OwnedCapacity(uint32_t length) noexcept {
  if (length == UINT32_MAX) return 0;
  return length + 1 < BencString::kMinCapacity ? BencString::kMinCapacity : length + 1;
}

// The dictionary key order: the first min(length) bytes compared like
// strncmp (unsigned bytes, a NUL shared at the same position ends the
// comparison as equal), then the shorter key first. Negative, zero or
// positive like strcmp.
int CompareBencKeys(const BencString& a, const BencString& b) noexcept;

struct BencKeyLess {
  bool operator()(const BencString& a, const BencString& b) const noexcept {
    return CompareBencKeys(a, b) < 0;
  }
};

}  // namespace ssio
