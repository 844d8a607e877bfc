#pragma once
// Explorer on 64-bit Windows is a 64-bit process: it reads the 64-bit
// registry view and loads the x64 module. An x86 doctor there asks the x64
// doctor to answer for it (the release ships both; the setup program
// installs each beside its module), so the answer is the one Explorer gets.
#include <string>

namespace ssio::doctor {

// The flag the x64 doctor is given, so it never hands the question on.
extern const wchar_t kOwnBitnessFlag[];

// True for a 32-bit doctor on 64-bit Windows.
bool RunsBesideA64BitExplorer();

// The x64 doctor: ..\x64\SyncOverlayDoctor.exe from this program's folder,
// else the one beside the x64 module registered in the 64-bit view; empty
// when neither exists.
std::wstring FindExplorersDoctor();

// Runs doctor with this process's own arguments and kOwnBitnessFlag, on the
// same standard handles; its exit code, or -1 when it cannot be started.
int RunExplorersDoctor(const std::wstring& doctor);

}  // namespace ssio::doctor
