/*
 * Manages who owns a counted byte string: nobody (external), a heap block of its own, or the block
 * that also holds the record (in place). Release handles all three and leaves the record empty and
 * external, so replacing content goes through it. Moves hand over the pointer where they can and
 * copy where the bytes are in place. CompareBencKeys orders two records by their bytes, then by
 * length.
 */
#include "bencode/BencString.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace ssio {

BencString::~BencString() { Release(); }

BencString::BencString(BencString&& other) noexcept
    : data(other.data), capacity(other.capacity), length(other.length), external(other.external) {
  if (other.inPlace) {
    // The initializers took other's pointer and owned flag but not inPlace; left so, the Release
    // inside AssignOwned would free an address in the middle of other's block.
    data = nullptr;
    capacity = 0;
    length = 0;
    external = true;
    AssignOwned(other.data, other.length);
    other.Release();
    return;
  }
  other.data = nullptr;
  other.capacity = 0;
  other.length = 0;
  other.external = true;
}

BencString& BencString::operator=(BencString&& other) noexcept {
  if (this != &other) {
    if (other.inPlace) {
      Release();
      AssignOwned(other.data, other.length);
      other.Release();
      return *this;
    }
    Release();
    data = other.data;
    capacity = other.capacity;
    length = other.length;
    external = other.external;
    other.data = nullptr;
    other.capacity = 0;
    other.length = 0;
    other.external = true;
  }
  return *this;
}

BencString BencString::External(const void* bytes, uint32_t length) noexcept {
  BencString s;
  s.data = static_cast<uint8_t*>(const_cast<void*>(bytes));
  s.length = length;
  return s;
}

BencString* BencString::NewOwned(const void* bytes, uint32_t length) noexcept {
  const uint32_t capacity = OwnedCapacity(length);
  if (capacity == 0 || static_cast<size_t>(capacity) > SIZE_MAX - sizeof(BencString)) return nullptr;
  // The record and its bytes in one block: one allocation per string.
  void* block = std::malloc(sizeof(BencString) + capacity);
  if (!block) return nullptr;
  BencString* s = ::new (block) BencString;
  uint8_t* inPlace = reinterpret_cast<uint8_t*>(s + 1);
  if (length) std::memcpy(inPlace, bytes, length);
  inPlace[length] = 0;
  s->AdoptInPlace(inPlace, capacity, length);
  return s;
}

bool BencString::AssignOwned(const void* bytes, uint32_t length) noexcept {
  // length + 1 must not wrap; no parsed string comes near it.
  const uint32_t newCapacity = OwnedCapacity(length);
  if (newCapacity == 0) return false;
  uint8_t* block = static_cast<uint8_t*>(std::malloc(newCapacity));
  if (!block) return false;
  if (length) std::memcpy(block, bytes, length);
  block[length] = 0;
  // Old bytes go only after the copy, so a failed malloc changes nothing and bytes may point into
  // this record's own content.
  Release();
  data = block;
  capacity = newCapacity;
  this->length = length;
  external = false;
  return true;
}

void BencString::AdoptInPlace(uint8_t* bytes, uint32_t capacityInPlace, uint32_t lengthInPlace) noexcept {
  Release();
  data = bytes;
  capacity = capacityInPlace;
  length = lengthInPlace;
  external = false;
  inPlace = true;
}

bool BencString::CopyFrom(const BencString& other) noexcept {
  if (this == &other) return true;
  if (!other.external) return AssignOwned(other.data, other.length);
  Release();
  data = other.data;
  capacity = other.capacity;
  length = other.length;
  return true;
}

void BencString::Release() noexcept {
  // In-place bytes were never a malloc block of their own; they go when their holder's block is
  // freed.
  if (!external && !inPlace) std::free(data);
  data = nullptr;
  capacity = 0;
  length = 0;
  external = true;
  inPlace = false;
}

int CompareBencKeys(const BencString& a, const BencString& b) noexcept {
  uint32_t n = a.length < b.length ? a.length : b.length;
  for (uint32_t i = 0; i < n; ++i) {
    uint8_t x = a.data[i], y = b.data[i];
    if (x != y) return x < y ? -1 : 1;
    // Both have a NUL here, so later bytes don't count: a, NUL, x and a, NUL, y are equal at
    // length 3.
    if (x == 0) break;
  }
  return a.length < b.length ? -1 : (a.length > b.length ? 1 : 0);
}

}  // namespace ssio
