#pragma once
// Where this process's log lines go and how they name the process.
#include <string>

namespace ssio {

// The executable's file name (after the last backslash or forward slash, the
// whole text when there is none), a colon and the process id in decimal:
// explorer.exe:4242.
std::wstring ProcessTagFor(const std::wstring& executablePath, unsigned long processId);
std::wstring CurrentProcessTag();

// "<application data>\Veltaro Sync\ShellExtIO.log", or empty when the
// application-data folder cannot be found. Nothing is created: a missing
// "Veltaro Sync" folder later makes the open fail, which keeps the log off.
std::wstring FindLogPath();

}  // namespace ssio
