#pragma once
// The one guard between our code and a caller that must never see an
// exception: Explorer calling a COM method or an export, the host's thread
// logging a line. The result for a throw is named at the call:
//
//   return ReturnOnThrow(E_OUTOFMEMORY, [&] { return Install(...); });
//
// Only C++ exceptions are caught; a structured exception (an access
// violation) is a fault of ours and goes on to the host's handler.
#include <utility>

namespace ssio {

template <class Result, class Body>
Result ReturnOnThrow(Result onThrow, Body&& body) noexcept {
  try {
    return std::forward<Body>(body)();
  } catch (...) {
    return onThrow;
  }
}

// For a body without a result: a throw ends it, and that is all.
template <class Body>
void ReturnOnThrow(Body&& body) noexcept {
  try {
    std::forward<Body>(body)();
  } catch (...) {
  }
}

}  // namespace ssio
