#pragma once
// The records behind list and dictionary entities.
#include <cstdint>
#include <map>

#include "bencode/BencEntity.h"
#include "bencode/BencString.h"

namespace ssio {

// Threads records awaiting release into a chain, so releasing a value of
// any depth needs neither recursion nor memory (BencEntity::Reset).
struct BencReleaseLink {
  void* record = nullptr;
  uint8_t kind = BencEntity::kNone;
};

struct BencList {
  // Element storage grows by doubling from this many slots and is trimmed
  // back to the count (not below this) when the list closes.
  static constexpr uint32_t kMinSlots = 16;

  BencList() noexcept = default;
  ~BencList() { delete[] elements; }
  BencList(const BencList&) = delete;
  BencList& operator=(const BencList&) = delete;

  // A new none element at the end; null when out of memory (the list is
  // left as it was).
  BencEntity* Append() noexcept;
  // Drops unused slots beyond max(count, kMinSlots); keeps them if the
  // smaller block cannot be had.
  void Trim() noexcept;

  BencEntity* elements = nullptr;
  uint32_t capacity = 0;
  uint32_t count = 0;
  BencReleaseLink releaseNext;
};

struct BencDictionary {
  using Map = std::map<BencString, BencEntity, BencKeyLess>;
  Map entries;
  BencReleaseLink releaseNext;
};

}  // namespace ssio
