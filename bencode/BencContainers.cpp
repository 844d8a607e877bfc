#include "bencode/BencContainers.h"

#include <cstddef>
#include <new>
#include <utility>

namespace ssio {
namespace {

// Moves the elements into a block of newCapacity slots; false when out of
// memory.
bool Relocate(BencList& list, uint32_t newCapacity) noexcept {
  if (newCapacity > SIZE_MAX / sizeof(BencEntity)) return false;
  BencEntity* block = new (std::nothrow) BencEntity[newCapacity];
  if (!block) return false;
  for (uint32_t i = 0; i < list.count; ++i) block[i] = std::move(list.elements[i]);
  delete[] list.elements;
  list.elements = block;
  list.capacity = newCapacity;
  return true;
}

}  // namespace

BencEntity* BencList::Append() noexcept {
  if (count == capacity) {
    if (capacity > UINT32_MAX / 2) return nullptr;
    if (!Relocate(*this, capacity ? capacity * 2 : kMinSlots)) return nullptr;
  }
  return &elements[count++];
}

void BencList::Trim() noexcept {
  if (count == 0) return;
  uint32_t target = count < kMinSlots ? kMinSlots : count;
  if (capacity > target) Relocate(*this, target);
}

}  // namespace ssio
