#include "fs/CanonicalPathVector.h"

#include <windows.h>

#include <vector>

namespace ssio {

namespace {

bool IsAsciiLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

std::wstring CurrentDirectory() {
  // The directory may change between the size query and the read; a few
  // tries, then "." stands in.
  for (int attempt = 0; attempt < 4; ++attempt) {
    DWORD needed = GetCurrentDirectoryW(0, nullptr);
    if (needed == 0) break;
    std::wstring text(needed, L'\0');
    DWORD got = GetCurrentDirectoryW(needed, &text[0]);
    if (got == 0) break;
    if (got < needed) {
      text.resize(got);
      return text;
    }
  }
  return L".";
}

// How many leading components a ".." may never remove: the drive, the
// server and share of a UNC path, or the parts of a long-path prefix.
size_t RootComponents(const std::vector<std::wstring>& parts, bool uncLead) {
  if (!uncLead) {
    if (!parts.empty() && parts[0].size() >= 2 && parts[0][1] == L':') return 1;
    return 0;
  }
  if (!parts.empty() && parts[0] == L"?") {
    if (parts.size() > 1 && parts[1] == L"UNC") return 4;  // ? UNC server share
    return 2;                                              // ? C:  or  ? Volume{...}
  }
  return 2;  // server share
}

}  // namespace

std::wstring CanonicalizePathText(const std::wstring& input) {
  std::wstring text = input;
  bool hasDrive = text.size() >= 2 && IsAsciiLetter(text[0]) && text[1] == L':';
  bool hasUnc = text.size() >= 2 && text[0] == L'\\' && text[1] == L'\\';
  if (!hasDrive && !hasUnc) text = CurrentDirectory() + L"\\" + text;
  for (wchar_t& c : text)
    if (c == L'/') c = L'\\';

  size_t lead = 0;
  if (text.size() >= 2 && text[0] == L'\\' && text[1] == L'\\')
    lead = 2;
  else if (!text.empty() && text[0] == L'\\')
    lead = 1;

  // Split after the lead, keeping empty stretches so they can be dropped
  // explicitly, then walk left to right.
  std::vector<std::wstring> raw;
  size_t start = lead;
  for (;;) {
    size_t end = text.find(L'\\', start);
    raw.push_back(text.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start));
    if (end == std::wstring::npos) break;
    start = end + 1;
  }
  std::vector<std::wstring> kept;
  for (const std::wstring& part : raw) {
    if (part.empty() || part == L".") continue;
    if (part == L"..") {
      // A ".." at the root stays at the root, as Windows resolves it.
      if (kept.size() > RootComponents(kept, lead == 2)) kept.pop_back();
      continue;
    }
    kept.push_back(part);
  }

  std::wstring result(text, 0, lead);
  for (size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) result += L'\\';
    result += kept[i];
  }
  return result;
}

CanonicalPathVector::CanonicalPathVector(const PathVector& path) {
  CanonicalPathVector::Assign(path.ToString());
}

CanonicalPathVector::CanonicalPathVector(const std::wstring& text) {
  CanonicalPathVector::Assign(text);
}

void CanonicalPathVector::Assign(const std::wstring& text) {
  PathVector::Assign(CanonicalizePathText(text));
}

bool CanonicalPathVector::IsCanonical() const { return true; }

bool CanonicalPathVector::Equals(const PathVector& other) const {
  if (other.IsCanonical()) return PathVector::Equals(other);
  return PathVector::Equals(CanonicalPathVector(other));
}

}  // namespace ssio
