#include <cstdlib>
#include <cstring>

#include "text/strfmt.h"

namespace ssio {

GrowableBuffer::GrowableBuffer(GrowableBuffer&& other) noexcept
    : data(other.data), capacity(other.capacity), length(other.length) {
  other.data = nullptr;
  other.capacity = 0;
  other.length = 0;
}

GrowableBuffer& GrowableBuffer::operator=(GrowableBuffer&& other) noexcept {
  if (this != &other) {
    Release();
    data = other.data;
    capacity = other.capacity;
    length = other.length;
    other.data = nullptr;
    other.capacity = 0;
    other.length = 0;
  }
  return *this;
}

// New capacity: the larger of the needed length and twice the capacity, at
// least 16. When realloc fails (or the size would not fit in 32 bits or in
// size_t) nothing changes and the caller drops its elements: the block is
// never written past its end, and what was already there stays intact.
bool GrowableBuffer::Grow(uint32_t n, uint32_t elementSize) {
  const uint64_t needed = static_cast<uint64_t>(length) + n;
  if (needed <= capacity) return true;
  if (needed > UINT32_MAX) return false;
  uint64_t newCapacity = 2 * static_cast<uint64_t>(capacity);
  if (newCapacity < needed) newCapacity = needed;
  if (newCapacity < 16) newCapacity = 16;
  if (newCapacity > UINT32_MAX) newCapacity = UINT32_MAX;
  const uint64_t bytes = newCapacity * elementSize;
  if (bytes > SIZE_MAX) return false;
  void* block = std::realloc(data, static_cast<size_t>(bytes));
  if (block == nullptr) return false;
  data = block;
  capacity = static_cast<uint32_t>(newCapacity);
  return true;
}

void GrowableBuffer::Append(const void* p, uint32_t n, uint32_t elementSize) {
  if (n == 0 || !Grow(n, elementSize)) return;
  std::memcpy(static_cast<char*>(data) + static_cast<size_t>(length) * elementSize, p,
              static_cast<size_t>(n) * elementSize);
  length += n;
}

void* GrowableBuffer::Reserve(uint32_t n, uint32_t elementSize) {
  if (!Grow(n, elementSize)) return nullptr;
  void* first = static_cast<char*>(data) + static_cast<size_t>(length) * elementSize;
  length += n;
  return first;
}

void* GrowableBuffer::Detach() {
  void* block = data;
  data = nullptr;
  capacity = 0;
  length = 0;
  return block;
}

void GrowableBuffer::Release() {
  // Most buffers of the wide entry points never get a block: skip the call.
  if (data != nullptr) std::free(Detach());
}

}  // namespace ssio
