#pragma once
// Owners of kernel handles. Closing keeps GetLastError() as it was, so an
// owner going out of scope never hides the error of the call that failed.
#include <windows.h>

namespace ssio {

// Owns a HANDLE closed by Traits::Close; INVALID_HANDLE_VALUE (and null)
// mean none.
template <class Traits>
class UniqueOwner {
 public:
  UniqueOwner() = default;
  explicit UniqueOwner(HANDLE handle) : m_handle(handle) {}
  ~UniqueOwner() { Reset(); }
  UniqueOwner(const UniqueOwner&) = delete;
  UniqueOwner& operator=(const UniqueOwner&) = delete;
  UniqueOwner(UniqueOwner&& other) noexcept : m_handle(other.Release()) {}
  UniqueOwner& operator=(UniqueOwner&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }

  HANDLE Get() const { return m_handle; }
  bool IsValid() const { return m_handle != INVALID_HANDLE_VALUE && m_handle != nullptr; }
  explicit operator bool() const { return IsValid(); }

  HANDLE Release() {
    HANDLE handle = m_handle;
    m_handle = INVALID_HANDLE_VALUE;
    return handle;
  }

  void Reset(HANDLE handle = INVALID_HANDLE_VALUE) {
    if (handle == m_handle) return;
    HANDLE old = m_handle;
    m_handle = handle;
    if (old != INVALID_HANDLE_VALUE && old != nullptr) {
      DWORD error = GetLastError();
      Traits::Close(old);
      SetLastError(error);
    }
  }

 private:
  HANDLE m_handle = INVALID_HANDLE_VALUE;
};

struct KernelHandleTraits {
  static void Close(HANDLE handle) { CloseHandle(handle); }
};

struct FindHandleTraits {
  static void Close(HANDLE handle) { FindClose(handle); }
};

// A HANDLE closed with CloseHandle.
using UniqueHandle = UniqueOwner<KernelHandleTraits>;
// A directory search handle of FindFirstFileW, closed with FindClose.
using UniqueFindHandle = UniqueOwner<FindHandleTraits>;

}  // namespace ssio
