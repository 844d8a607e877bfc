#include "fs/PathVector.h"

#include "fs/PathForm.h"

namespace ssio {

namespace {

constexpr size_t kRenderReserve = 256;

}  // namespace

TokenVector::TokenVector(const std::wstring& text) { Tokenize(text); }

void TokenVector::Assign(const std::wstring& text) {
  clear();
  Tokenize(text);
}

void TokenVector::Tokenize(const std::wstring& text) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(m_separator, start);
    if (end == std::wstring::npos) end = text.size();
    if (end > start) push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

PathVector::PathVector(const std::wstring& text) { PathVector::Assign(text); }

void PathVector::Assign(const std::wstring& text) {
  if (text.empty()) return;

  const size_t prefixChars = LongPathPrefixChars(text.c_str(), text.size());
  if (prefixChars != kNotLongPath) {
    if (prefixChars == 0) return;  // \\?\Volume{...} and other forms are not parsed at all
    clear();
    push_back(text.substr(0, prefixChars));
    // The character right after the prefix is its backslash in any
    // well-formed path; it is skipped, not checked.
    if (text.size() > prefixChars + 1) Tokenize(text.substr(prefixChars + 1));
    return;
  }

  clear();
  if (const size_t markerChars = UncMarkerChars(text.c_str(), text.size())) {
    // One backslash stands for both; rendering brings the pair back.
    push_back(std::wstring(1, L'\\'));
    Tokenize(text.substr(markerChars));
    return;
  }
  Tokenize(text);
}

bool PathVector::IsCanonical() const { return false; }

bool PathVector::Equals(const PathVector& other) const {
  if (m_separator != other.m_separator || size() != other.size()) return false;
  for (size_t i = 0; i < size(); ++i)
    if ((*this)[i] != other[i]) return false;
  return true;
}

std::wstring PathVector::ToString() const {
  std::wstring text;
  text.reserve(kRenderReserve);
  for (size_t i = 0; i < size(); ++i) {
    if (i > 0) text += m_separator;
    text += (*this)[i];
  }
  return text;
}

}  // namespace ssio
