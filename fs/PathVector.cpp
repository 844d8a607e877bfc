#include "fs/PathVector.h"

namespace ssio {

namespace {

constexpr wchar_t kLongPrefix[] = L"\\\\?\\";       // \\?\ (4 characters)
constexpr wchar_t kLongUncPrefix[] = L"\\\\?\\UNC\\";  // \\?\UNC\ (8 characters)
constexpr size_t kLongPrefixChars = 4;
constexpr size_t kLongDrivePrefixChars = 6;  // \\?\C:
constexpr size_t kLongUncPrefixChars = 7;    // \\?\UNC, without its backslash
constexpr size_t kRenderReserve = 256;

bool BeginsWith(const std::wstring& text, const wchar_t* prefix, size_t prefixChars) {
  return text.size() >= prefixChars && text.compare(0, prefixChars, prefix, prefixChars) == 0;
}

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

  if (text.size() >= kLongDrivePrefixChars && BeginsWith(text, kLongPrefix, kLongPrefixChars)) {
    size_t prefixChars = 0;
    if (text[5] == L':')
      prefixChars = kLongDrivePrefixChars;
    else if (text.size() > 9 && BeginsWith(text, kLongUncPrefix, 8))
      prefixChars = kLongUncPrefixChars;
    else
      return;  // \\?\Volume{...} and other forms are not parsed at all
    clear();
    push_back(text.substr(0, prefixChars));
    // The character right after the prefix is its backslash in any
    // well-formed path; it is skipped, not checked.
    if (text.size() > prefixChars + 1) Tokenize(text.substr(prefixChars + 1));
    return;
  }

  clear();
  if (text.size() > 2 && text[0] == L'\\' && text[1] == L'\\') {
    // One backslash stands for both; rendering brings the pair back.
    push_back(std::wstring(1, L'\\'));
    Tokenize(text.substr(2));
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
