#pragma once
// The _TYPE stream of root\.sync\ID, named as a stream handle of the path
// root\.sync\ID\_TYPE names it and read in the record mode, but without
// building one: the open of .sync is the only call an ordinary item costs,
// so it comes before anything is allocated, and a root's record is read
// through one OS handle with no further open or seek.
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

// root\.sync opened without following a link on it, and whether its name
// shows a real folder (a directory and no reparse point): a .sync that is a
// link makes no sync folder root, and nothing is looked up through it.
UniqueHandle OpenSyncFolder(const wchar_t* syncPath);
bool IsRealSyncFolder(const wchar_t* syncPath);
// Whether ID inside the open .sync folder exists and is neither a directory
// nor a reparse point (a link in its place is opened itself).
bool HoldsIdFile(HANDLE syncFolder);

class RecordStream {
 public:
  // The stream opened inside a real .sync folder; IsOpen() says whether it
  // was. Without a .sync that is one failed CreateFileW.
  RecordStream(const wchar_t* root, size_t length);
  // The stream inside a .sync folder that is open and checked already.
  explicit RecordStream(HANDLE syncFolder);
  RecordStream(const RecordStream&) = delete;
  RecordStream& operator=(const RecordStream&) = delete;

  bool IsOpen() const { return m_handle.IsValid(); }
  // The next bytes, up to count; a short count is the end of the stream.
  uint32_t Read(void* buffer, uint32_t count);
  // The stream's whole size, from the open handle; 0 when it cannot be had.
  uint64_t Size();

 private:
  void OpenIn(HANDLE syncFolder);

  UniqueHandle m_handle;
};

}  // namespace ssio
