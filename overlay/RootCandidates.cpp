#include "overlay/RootCandidates.h"

#include <cwchar>

namespace ssio {
namespace {

const wchar_t kIdSuffix[] = L"\\.sync\\ID";
constexpr size_t kIdSuffixChars = sizeof kIdSuffix / sizeof kIdSuffix[0] - 1;

}  // namespace

RootCandidates::RootCandidates(const std::wstring& path) : m_path(path), m_length(path.size()) {
  m_probe.reserve(path.size() + kIdSuffixChars);
  m_probe = path;
}

bool RootCandidates::Next() {
  if (m_done || m_length == 0) return false;
  size_t cut = m_path.rfind(L'\\', m_length - 1);
  if (cut == std::wstring::npos) {
    m_done = true;
    return false;
  }
  // Later candidates are shorter, so what is overwritten here is never
  // needed again; the scan above reads the untouched original.
  m_probe.resize(cut);
  m_probe.append(kIdSuffix, kIdSuffixChars);
  m_length = cut;
  return true;
}

}  // namespace ssio
