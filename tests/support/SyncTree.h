#pragma once
// Sync folders written the way the sync client leaves them on disk: a file
// .sync\ID in the folder and the bencoded record in its _TYPE stream, whose
// "owner" is the UTF-8 logon name.
#include <string>

namespace ssio::test {

// The client's usual record, keys in byte order: "mode", "owner", "type".
std::string Record(long long type, long long mode, const std::string& owner);

enum class IdForm { kFile, kDirectory };
// Makes folder\.sync\ID (a file or a directory) and, unless typeStream is
// null, the stream folder\.sync\ID:_TYPE with those bytes. The folder
// itself may already exist.
bool MakeSyncRoot(const std::wstring& folder, const std::string* typeStream, IdForm form = IdForm::kFile);
inline bool MakeSyncRoot(const std::wstring& folder, const std::string& typeStream) {
  return MakeSyncRoot(folder, &typeStream);
}
// root\.sync\ID:_TYPE
std::wstring TypeStreamPath(const std::wstring& root);

std::string Utf8(const std::wstring& text);
// The logon name of this process, read independently of the module.
std::wstring UserName();
std::string UserNameUtf8();

}  // namespace ssio::test
