#pragma once
// One owner template for every kind of OS resource: the traits name the
// value type, the value that means none and the call that closes it. An
// owner closes once, keeps GetLastError() across the close and cannot be
// copied, only moved.
#include <windows.h>

#include <type_traits>

#include "win/LastErrorKeeper.h"

namespace ssio {

// Traits whose close never sets the thread's last error (it answers its
// error instead) say so with kCloseKeepsLastError, and are closed without a
// keeper: two calls saved on a path that runs for every item shown.
template <class Traits, class = void>
struct CloseKeepsLastError : std::false_type {};
template <class Traits>
struct CloseKeepsLastError<Traits, std::void_t<decltype(Traits::kCloseKeepsLastError)>>
    : std::bool_constant<Traits::kCloseKeepsLastError> {};

// Traits: using Value = ...; static Value None(); static bool IsNone(Value);
// static void Close(Value).
template <class Traits>
class UniqueOwner {
 public:
  using Value = typename Traits::Value;

  UniqueOwner() = default;
  explicit UniqueOwner(Value value) : m_value(value) {}
  ~UniqueOwner() { Reset(); }
  UniqueOwner(const UniqueOwner&) = delete;
  UniqueOwner& operator=(const UniqueOwner&) = delete;
  UniqueOwner(UniqueOwner&& other) noexcept : m_value(other.Release()) {}
  UniqueOwner& operator=(UniqueOwner&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }

  Value Get() const { return m_value; }
  bool IsValid() const { return !Traits::IsNone(m_value); }
  explicit operator bool() const { return IsValid(); }

  // Gives the value up without closing it: whoever takes it closes it.
  [[nodiscard]] Value Release() {
    Value value = m_value;
    m_value = Traits::None();
    return value;
  }

  // Forgets what a failed call left in the slot of Put() without closing
  // it: that value was never ours.
  void Abandon() { m_value = Traits::None(); }

  void Reset(Value value = Traits::None()) {
    if (value == m_value) return;
    Value old = m_value;
    m_value = value;
    if (Traits::IsNone(old)) return;
    if constexpr (CloseKeepsLastError<Traits>::value) {
      Traits::Close(old);
    } else {
      LastErrorKeeper keepError;
      Traits::Close(old);
    }
  }

  // For a call's out-parameter: closes what is owned first, so the slot
  // never overwrites an open value. A call that fails must leave the slot
  // as none; where it does not promise that, Abandon() its answer.
  Value* Put() {
    Reset();
    return &m_value;
  }

 private:
  Value m_value = Traits::None();
};

}  // namespace ssio
