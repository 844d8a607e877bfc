#pragma once
// A PathVector whose text is made absolute (against the current directory)
// and freed of "." and ".." components before it is parsed. Nothing in the
// module needs it yet; it completes the path family.
#include "fs/PathVector.h"

namespace ssio {

class CanonicalPathVector : public PathVector {
 public:
  CanonicalPathVector() = default;
  explicit CanonicalPathVector(const PathVector& path);
  explicit CanonicalPathVector(const std::wstring& text);

  void Assign(const std::wstring& text) override;
  bool IsCanonical() const override;
  // Compares with the canonical form of other.
  bool Equals(const PathVector& other) const override;
};

// The text made absolute, with forward slashes turned into backslashes and
// ".", ".." and empty components resolved.
std::wstring CanonicalizePathText(const std::wstring& text);

}  // namespace ssio
