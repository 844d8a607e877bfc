#pragma once
// Every heap block of the bencode code comes from malloc. With mingw's
// libstdc++ even new (std::nothrow) throws and catches inside, and the first
// exception of a thread allocates its thread block through emutls, which
// aborts the process when that allocation fails as well. Running out of
// memory while parsing a record must be a quiet failure inside Explorer, so
// no allocation here may go through the global operator new.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace ssio {

// Records derive from this: `new T` then yields null when the heap is
// exhausted (a non-throwing allocation function makes the new-expression
// return null without constructing), and `delete` frees the block. A
// template, so a record and its first member never share one empty base
// (which would cost padding).
template <typename T>
struct BencHeapObject {
  static void* operator new(size_t size) noexcept { return std::malloc(size); }
  static void operator delete(void* block) noexcept { std::free(block); }
};

// count default-constructed elements (constructors must not throw), or null.
template <typename T>
T* BencNewArray(size_t count) noexcept {
  if (count == 0 || count > SIZE_MAX / sizeof(T)) return nullptr;
  T* block = static_cast<T*>(std::malloc(count * sizeof(T)));
  if (!block) return nullptr;
  for (size_t i = 0; i < count; ++i) new (block + i) T();
  return block;
}

template <typename T>
void BencDeleteArray(T* block, size_t count) noexcept {
  if (!block) return;
  for (size_t i = 0; i < count; ++i) block[i].~T();
  std::free(block);
}

}  // namespace ssio
