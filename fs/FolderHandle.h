#pragma once
// The handle on a directory. It never holds an OS handle: the data
// operations give fixed answers, and it can only be created, deleted, asked
// for its last-write time and stripped of its named streams.
#include "fs/PathOnlyHandle.h"

namespace ssio {

class FolderHandle : public PathOnlyHandle {
 public:
  explicit FolderHandle(const std::wstring& path);

  // recursive: the folder with everything in it (junctions inside are
  // removed, never entered); otherwise only an empty folder.
  bool Delete(bool recursive) override;
  // The folder and every missing parent; existing ones are fine.
  bool Create() override;
  int32_t GetKind() override;
};

}  // namespace ssio
