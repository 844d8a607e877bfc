#pragma once
// The _TYPE stream of root\.sync\ID, opened exactly as a stream handle of
// the path root\.sync\ID\_TYPE opens it in the record mode, but without
// building one: the open is the only call an ordinary item costs, so it
// comes before anything is allocated, and a root's record is read through
// the same OS handle with no further open or seek.
#include <cstddef>
#include <cstdint>

#include "win/UniqueHandle.h"
#include "overlay/StackPath.h"

namespace ssio {

// The name the stream handle would open: the path root\.sync\ID\_TYPE
// normalised as a PathVector does, then file path, colon, stream name. For
// a root without doubled, leading or trailing backslashes that is root +
// "\.sync\ID:_TYPE", put together on the stack; other forms are rendered by
// the handle factory itself. False when memory runs out.
bool RecordStreamName(const wchar_t* root, size_t length, StackPath& name);

class RecordStream {
 public:
  // One CreateFileW; IsOpen() says whether it succeeded.
  RecordStream(const wchar_t* root, size_t length);
  RecordStream(const RecordStream&) = delete;
  RecordStream& operator=(const RecordStream&) = delete;

  bool IsOpen() const { return m_handle.IsValid(); }
  // The next bytes, up to count; a short count is the end of the stream.
  uint32_t Read(void* buffer, uint32_t count);
  // The stream's whole size, from the open handle; 0 when it cannot be had.
  uint64_t Size();

 private:
  UniqueHandle m_handle;
};

}  // namespace ssio
