#pragma once
// The handle on a symbolic link. Like a folder handle it never holds an OS
// handle; Write records the link target text, Create touches nothing, and
// Delete removes the link itself.
#include "fs/PathOnlyHandle.h"

namespace ssio {

class SymlinkHandle : public PathOnlyHandle {
 public:
  explicit SymlinkHandle(const std::wstring& path);

  // buffer is a NUL-terminated wide string (or null), count is ignored: the
  // link target becomes that text. Returns its length in characters.
  uint32_t Write(const void* buffer, uint32_t count) override;
  bool Create() override;
  int32_t GetKind() override;

  std::wstring LinkTarget() const;

 private:
  std::wstring m_linkTarget;
};

}  // namespace ssio
