#pragma once
// The log's own file in its own folder, touched only through handles that
// were checked. The module is loaded into elevated programs too, and the
// folder is the user's, so a same-user program could plant a link there;
// nothing it plants may turn a write, rename or delete of the log against
// another file:
// - the folder is opened without following a reparse point, refused when it
//   is one, and its final path must be the one asked for (this also catches
//   a link higher up, and Wine's Unix links, which it follows);
// - the file is opened or created (CREATE_NEW when absent) relative to that
//   folder handle, never following a reparse point, and refused when it is
//   one, has a second link, or its final path is not the folder's plus its
//   name (what catches a Unix link under Wine, shown as a plain file);
// - size, roll and delete go through the open handles, never by name.
// A refused file is let go at once and nothing is written to it.
#include <windows.h>

#include <cstdint>
#include <string>

#include "win/UniqueHandle.h"

namespace ssio {

enum class LogOpen {
  kOpened,
  kUnavailable,  // no folder, a locked file, a folder in the file's place
  kRefused,      // a link, a second name, or a path that is not the log's
};

enum class LogMove {
  kRenamed,  // now ShellExtIO.log.old in the same folder
  kDeleted,  // an .old was there; the full file is deleted instead
  kKept,     // neither could be done (another program holds it): try later
  kRefused,  // the folder is no longer where it was checked
};

struct LogFileState {
  uint64_t size = 0;
  bool gone = false;  // marked for deletion, or no name left
};

class LogFile {
 public:
  LogFile() = default;
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;

  // folderPath is "<application data>\Veltaro Sync".
  LogOpen Open(const std::wstring& folderPath);
  bool IsOpen() const { return m_file.IsValid(); }
  void Close();

  // Appends count bytes at the end of the file as it is now.
  uint32_t Append(const void* bytes, uint32_t count);
  bool Flush();
  // From the open handle; false when it cannot be had.
  bool QueryState(LogFileState& state);
  // Whether ShellExtIO.log in the folder is still this file: another process
  // that rolled it leaves this handle on the .old file or a deleted one.
  bool IsStillTheLog();
  // The roll's move: this very file renamed to ShellExtIO.log.old in the
  // same folder without replacing one, or else deleted.
  LogMove MoveAside();

 private:
  bool FolderStillInPlace();

  std::wstring m_folderPath;
  UniqueHandle m_folder;
  UniqueHandle m_file;
};

}  // namespace ssio
