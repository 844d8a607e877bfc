#pragma once
// Owner of one COM reference, in the manner of WIL's com_ptr: copies add a
// reference, moves take it over, put() hands a typed slot to a call that
// returns an interface (releasing what was held first), query<T>() asks
// for another interface. Nothing here throws.
#include <windows.h>
#include <unknwn.h>

#include <utility>

namespace ssio {

template <class T>
class ComPtr {
 public:
  ComPtr() noexcept = default;
  ComPtr(std::nullptr_t) noexcept {}
  // Takes over a reference the caller already owns.
  static ComPtr Attach(T* pointer) noexcept {
    ComPtr owner;
    owner.m_pointer = pointer;
    return owner;
  }
  // Adds a reference of its own.
  static ComPtr Copy(T* pointer) noexcept {
    ComPtr owner;
    owner.m_pointer = pointer;
    if (pointer != nullptr) pointer->AddRef();
    return owner;
  }

  ~ComPtr() { reset(); }
  ComPtr(const ComPtr& other) noexcept : m_pointer(other.m_pointer) {
    if (m_pointer != nullptr) m_pointer->AddRef();
  }
  ComPtr(ComPtr&& other) noexcept : m_pointer(other.m_pointer) { other.m_pointer = nullptr; }
  ComPtr& operator=(const ComPtr& other) noexcept {
    // AddRef before Release, so assigning an owner to itself (or to one that
    // holds the same object) never frees the object.
    T* pointer = other.m_pointer;
    if (pointer != nullptr) pointer->AddRef();
    reset();
    m_pointer = pointer;
    return *this;
  }
  ComPtr& operator=(ComPtr&& other) noexcept {
    if (this != &other) {
      reset();
      m_pointer = other.m_pointer;
      other.m_pointer = nullptr;
    }
    return *this;
  }
  ComPtr& operator=(std::nullptr_t) noexcept {
    reset();
    return *this;
  }

  T* get() const noexcept { return m_pointer; }
  T* operator->() const noexcept { return m_pointer; }
  explicit operator bool() const noexcept { return m_pointer != nullptr; }

  // For an out-parameter of type T**: what was held is released first.
  T** put() noexcept {
    reset();
    return &m_pointer;
  }
  // For an out-parameter of type void** (CoCreateInstance, QueryInterface).
  void** put_void() noexcept { return reinterpret_cast<void**>(put()); }

  // Gives the reference up without releasing it.
  [[nodiscard]] T* detach() noexcept {
    T* pointer = m_pointer;
    m_pointer = nullptr;
    return pointer;
  }
  void reset() noexcept {
    T* pointer = m_pointer;
    m_pointer = nullptr;
    if (pointer != nullptr) pointer->Release();
  }

  // Another interface of the same object; empty when it has none (hr, when
  // given, says why).
  template <class U>
  ComPtr<U> query(HRESULT* hr = nullptr) const noexcept {
    ComPtr<U> other;
    HRESULT result = m_pointer != nullptr ? m_pointer->QueryInterface(__uuidof(U), other.put_void()) : E_POINTER;
    if (FAILED(result)) other.reset();
    if (hr != nullptr) *hr = result;
    return other;
  }

 private:
  T* m_pointer = nullptr;
};

}  // namespace ssio
