#include "fs/DeletePending.h"

#include "fs/NtQueryInformationFile.h"

namespace ssio {

namespace {

// FILE_STANDARD_INFORMATION: allocation size, end of file (8 bytes each),
// link count (4), delete pending (1), directory (1), padding.
constexpr ULONG kStandardInformationBytes = 24;
constexpr size_t kDeletePendingOffset = 20;

}  // namespace

bool QueryDeletePending(HANDLE file) {
  static const NtQueryInformationFileFn query = ResolveNtQueryInformationFile();
  if (query == nullptr || file == INVALID_HANDLE_VALUE || file == nullptr) return false;
  IoStatusBlock status = {};
  unsigned char information[kStandardInformationBytes] = {};
  // The status is not examined: a failed query leaves the buffer zeroed.
  query(file, &status, information, kStandardInformationBytes, kFileStandardInformation);
  return information[kDeletePendingOffset] != 0;
}

}  // namespace ssio
