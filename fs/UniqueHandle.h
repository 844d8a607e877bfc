#pragma once
// Owners of kernel handles. Closing keeps GetLastError() as it was, so an
// owner going out of scope never hides the error of the call that failed.
#include <windows.h>

namespace ssio {

// A HANDLE closed with CloseHandle; INVALID_HANDLE_VALUE (and null) mean none.
class UniqueHandle {
 public:
  UniqueHandle() = default;
  explicit UniqueHandle(HANDLE handle) : m_handle(handle) {}
  ~UniqueHandle() { Reset(); }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  UniqueHandle(UniqueHandle&& other) noexcept : m_handle(other.Release()) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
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
      CloseHandle(old);
      SetLastError(error);
    }
  }

 private:
  HANDLE m_handle = INVALID_HANDLE_VALUE;
};

// A directory search handle of FindFirstFileW, closed with FindClose.
class UniqueFindHandle {
 public:
  UniqueFindHandle() = default;
  explicit UniqueFindHandle(HANDLE handle) : m_handle(handle) {}
  ~UniqueFindHandle() { Reset(); }
  UniqueFindHandle(const UniqueFindHandle&) = delete;
  UniqueFindHandle& operator=(const UniqueFindHandle&) = delete;
  UniqueFindHandle(UniqueFindHandle&& other) noexcept : m_handle(other.m_handle) {
    other.m_handle = INVALID_HANDLE_VALUE;
  }
  UniqueFindHandle& operator=(UniqueFindHandle&& other) noexcept {
    if (this != &other) {
      Reset(other.m_handle);
      other.m_handle = INVALID_HANDLE_VALUE;
    }
    return *this;
  }

  HANDLE Get() const { return m_handle; }
  bool IsValid() const { return m_handle != INVALID_HANDLE_VALUE && m_handle != nullptr; }
  explicit operator bool() const { return IsValid(); }

  void Reset(HANDLE handle = INVALID_HANDLE_VALUE) {
    if (handle == m_handle) return;
    HANDLE old = m_handle;
    m_handle = handle;
    if (old != INVALID_HANDLE_VALUE && old != nullptr) {
      DWORD error = GetLastError();
      FindClose(old);
      SetLastError(error);
    }
  }

 private:
  HANDLE m_handle = INVALID_HANDLE_VALUE;
};

}  // namespace ssio
