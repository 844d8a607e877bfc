#pragma once
// Paths held as their list of components split at the backslash. Every path
// that enters the file-system layer passes through a PathVector, so handles
// work on a normalised text (no doubled or trailing backslashes).
//
// Portable: no Windows headers, so the parser also builds on Linux for
// fuzzing (where wchar_t is 32 bits; the parser never assumes 16).
#include <string>
#include <vector>

namespace ssio {

// A string split at one separator character; no component is ever empty.
class TokenVector : public std::vector<std::wstring> {
 public:
  explicit TokenVector(const std::wstring& text);

  // Drops all components, then tokenizes text.
  virtual void Assign(const std::wstring& text);

  wchar_t Separator() const { return m_separator; }

 protected:
  TokenVector() = default;
  // Appends the non-empty stretches of text between separators.
  void Tokenize(const std::wstring& text);

  wchar_t m_separator = L'\\';
};

// A TokenVector that understands the drive, UNC and long-path forms. The
// first component may be a prefix that holds backslashes: "\\?\X:" (the
// long-path drive form), "\\?\UNC" (the long-path UNC form) or a single
// backslash standing for the two leading backslashes of a plain UNC path.
class PathVector : public TokenVector {
 public:
  PathVector() = default;
  explicit PathVector(const std::wstring& text);
  PathVector(const PathVector&) = default;
  PathVector& operator=(const PathVector&) = default;

  void Assign(const std::wstring& text) override;
  virtual ~PathVector() = default;
  virtual bool IsCanonical() const;
  // Same separator and the same components, compared code unit by code
  // unit (case-sensitive, no normalisation).
  virtual bool Equals(const PathVector& other) const;

  // The components joined by the separator.
  std::wstring ToString() const;
};

}  // namespace ssio
