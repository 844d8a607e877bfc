/*
 * Grows a path buffer from the stack to the heap, with Assign and Append both going through
 * Reserve.
 */
#include "overlay/StackPath.h"

#include <cwchar>
#include <new>
#include <utility>

namespace ssio {

bool StackPath::Reserve(size_t chars) noexcept {
  if (chars <= m_capacity) return true;
  if (chars + 1 < chars) return false;
  std::unique_ptr<wchar_t[]> heap(new (std::nothrow) wchar_t[chars + 1]);
  if (!heap) return false;
  // Copies the terminator too, before the move below frees a previous heap block that m_data may
  // point into.
  wmemcpy(heap.get(), m_data, m_length + 1);
  m_heap = std::move(heap);
  m_data = m_heap.get();
  m_capacity = chars;
  return true;
}

bool StackPath::Assign(const wchar_t* text, size_t length) noexcept {
  // A failed Append therefore leaves the path empty, not with its old text.
  Truncate(0);
  return Append(text, length);
}

bool StackPath::Append(const wchar_t* text, size_t length) noexcept {
  if (m_length + length < m_length || !Reserve(m_length + length)) return false;
  wmemcpy(m_data + m_length, text, length);
  m_length += length;
  m_data[m_length] = L'\0';
  return true;
}

void StackPath::Truncate(size_t length) noexcept {
  if (length >= m_length) return;
  m_length = length;
  m_data[m_length] = L'\0';
}

}  // namespace ssio
