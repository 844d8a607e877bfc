#pragma once
// The roll rule of the diagnostic log, the one place that says it: a line
// that takes ShellExtIO.log above kLogRollSize bytes ends that file, which
// becomes ShellExtIO.log.old (an existing .old is kept, and the full file is
// deleted instead), and a new file starts.
#include <cstdint>

namespace ssio {

constexpr uint64_t kLogRollSize = 104857600;

// The log folder and its two files.
constexpr const wchar_t kLogFolderName[] = L"Veltaro Sync";
constexpr const wchar_t kLogFileName[] = L"ShellExtIO.log";
// The full file's name is the log's name and this.
constexpr const wchar_t kOldLogSuffix[] = L".old";

}  // namespace ssio
