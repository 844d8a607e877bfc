#pragma once
// A NUL-terminated path put together from pieces, held on the stack when it
// fits and on the heap beyond. Every path Explorer shows fits (MAX_PATH plus
// the longest probe suffix), so a decision that declines an ordinary item
// allocates nothing; a longer path costs one allocation.
#include <windows.h>

#include <cstddef>
#include <cstring>
#include <memory>

namespace ssio {

class StackPath {
 public:
  // Room for a path of MAX_PATH units, the suffix "\.sync\ID:_TYPE" and
  // the terminator.
  static constexpr size_t kStackChars = MAX_PATH + 20;

  StackPath() { m_stack[0] = L'\0'; }
  StackPath(const StackPath&) = delete;
  StackPath& operator=(const StackPath&) = delete;

  // Makes room for a text of chars units (and its terminator), keeping the
  // text; false when memory runs out, with the text unchanged.
  bool Reserve(size_t chars) noexcept;
  // Replaces the text by the first length units of text.
  bool Assign(const wchar_t* text, size_t length) noexcept;
  bool Append(const wchar_t* text, size_t length) noexcept;
  // A literal is copied with its terminator at a size known here, so the
  // compiler writes it in place instead of calling the C runtime.
  template <size_t N>
  bool Append(const wchar_t (&literal)[N]) noexcept {
    if (!Reserve(m_length + N - 1)) return false;
    std::memcpy(m_data + m_length, literal, sizeof literal);
    m_length += N - 1;
    return true;
  }
  // Cuts the text to its first length units (no-op when it is shorter).
  void Truncate(size_t length) noexcept;

  const wchar_t* c_str() const { return m_data; }
  // The text itself, for a caller that cuts it short in place for a moment
  // and puts back what it overwrote.
  wchar_t* Data() { return m_data; }
  size_t size() const { return m_length; }
  bool OnHeap() const { return m_data != m_stack; }

 private:
  wchar_t m_stack[kStackChars];
  std::unique_ptr<wchar_t[]> m_heap;
  wchar_t* m_data = m_stack;
  size_t m_capacity = kStackChars - 1;  // units, without the terminator
  size_t m_length = 0;
};

}  // namespace ssio
