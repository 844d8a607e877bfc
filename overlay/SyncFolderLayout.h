#pragma once
// What the sync client leaves at every sync folder root: the file .sync\ID,
// whose named stream _TYPE holds the bencoded record. Spelled once here.

// After a root path: the file whose existence makes it a root.
#define SSIO_SYNC_ID_SUFFIX L"\\.sync\\ID"

namespace ssio {

inline constexpr wchar_t kIdSuffix[] = SSIO_SYNC_ID_SUFFIX;
// The path the record is named by; its last component is the stream.
inline constexpr wchar_t kRecordSuffix[] = SSIO_SYNC_ID_SUFFIX L"\\_TYPE";
inline constexpr size_t kStreamNameChars = 5;  // _TYPE

}  // namespace ssio
