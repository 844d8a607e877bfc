#pragma once
// What the doctor prints, and the small texts its reports share.
#include <windows.h>

#include <cstdint>
#include <string>

namespace ssio::doctor {

// UTF-8 to standard output, so names outside the ANSI code page survive a
// pipe or a redirect into a file a user sends back.
void Print(const std::wstring& text);
void PrintError(const std::wstring& text);

std::wstring Hex(HRESULT hr);
// "error 5 (Access is denied.)"
std::wstring ErrorText(DWORD error);
// Text a user's files or records supplied, with control characters (CR,
// LF, ESC, ...) shown as \xNN, so it cannot forge a line or drive the
// console.
std::wstring Visible(const std::wstring& text);
// A byte count in readable units: "512 bytes", "64 KiB", "15.3 MiB".
std::wstring SizeText(uint64_t bytes);
// REG_DWORD, REG_SZ, ... or "type 42".
std::wstring RegTypeName(DWORD type);

// Under Wine, whose version ntdll tells; empty on Windows. Decided from the
// platform, never from our own answers.
std::wstring WineVersion();

}  // namespace ssio::doctor
