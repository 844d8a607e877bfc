/*
 * Checks that ReturnOnThrow runs a body and passes its result on, or returns the value named at
 * the call if the body throws. Without such a value the body has no result, and a throw simply
 * ends it. The compile-time checks cover noexcept, the tests the results.
 */
#include "win/ReturnOnThrow.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>

namespace ssio {
namespace {

// The pointer's type is not noexcept, so the assertions below hold only if ReturnOnThrow itself is
// declared so.
HRESULT (*const kThrowing)() = []() -> HRESULT { throw std::bad_alloc(); };
static_assert(noexcept(ReturnOnThrow(E_FAIL, kThrowing)), "the guard itself never throws");
static_assert(noexcept(ReturnOnThrow(kThrowing)), "the guard itself never throws");

TEST(ReturnOnThrow, AThrowBecomesTheResultNamedAtTheCall) {
  struct Case {
    const char* name;
    std::function<HRESULT()> body;
    // Differs from expected in the rows that do not throw, so a guard that always returned it
    // would fail there.
    HRESULT onThrow;
    HRESULT expected;
  } cases[] = {
      {"returns", [] { return S_FALSE; }, E_OUTOFMEMORY, S_FALSE},
      {"fails without a throw", [] { return E_POINTER; }, E_OUTOFMEMORY, E_POINTER},
      {"bad_alloc", []() -> HRESULT { throw std::bad_alloc(); }, E_OUTOFMEMORY, E_OUTOFMEMORY},
      {"runtime_error", []() -> HRESULT { throw std::runtime_error("x"); }, S_FALSE, S_FALSE},
      {"not an exception class", []() -> HRESULT { throw 7; }, E_FAIL, E_FAIL},
      {"from a string's growth", []() -> HRESULT {
         std::wstring text;
         // One more than the string can ever hold, so reserve throws without trying to allocate.
         text.reserve(text.max_size() + 1);  // length_error
         return S_OK;
       }, E_UNEXPECTED, E_UNEXPECTED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReturnOnThrow(c.onThrow, c.body), c.expected);
  }
}

TEST(ReturnOnThrow, CarriesAnyResultType) {
  enum class Verdict { kClaimed, kOutOfMemory };
  EXPECT_EQ(ReturnOnThrow(Verdict::kOutOfMemory, [] { return Verdict::kClaimed; }), Verdict::kClaimed);
  EXPECT_EQ(ReturnOnThrow(Verdict::kOutOfMemory, []() -> Verdict { throw std::bad_alloc(); }),
            Verdict::kOutOfMemory);
  const std::wstring path = L"C:\\log.txt";
  EXPECT_EQ(ReturnOnThrow(std::wstring(), [&] { return path; }), path);
  EXPECT_EQ(ReturnOnThrow(std::wstring(L"none"), []() -> std::wstring { throw std::bad_alloc(); }), L"none");
}

TEST(ReturnOnThrow, ABodyWithoutResultEndsAtTheThrow) {
  int steps = 0;
  // The step is counted before the throw, and the second body adds another: 2 in all.
  ReturnOnThrow([&] {
    ++steps;
    throw std::bad_alloc();
  });
  ReturnOnThrow([&] { ++steps; });
  EXPECT_EQ(steps, 2);
}

}  // namespace
}  // namespace ssio
