#pragma once
// Explorer's order of overlay identifiers: key names compared without regard
// to case, ordinally, as the registry itself keeps them (so leading blanks
// and "!" come first). The slot list and our own handlers' order read it here.
#include <windows.h>

#include <string>

namespace ssio::doctor {

inline bool ExplorerOrderLess(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), int(a.size()), b.c_str(), int(b.size()), TRUE) == CSTR_LESS_THAN;
}

}  // namespace ssio::doctor
