#pragma once
// Writes a top-down 32-bit BGR pixel buffer as a PNG file through the
// Windows Imaging Component.
#include <windows.h>

#include <string>

namespace ssio::doctor {

// Needs COM initialised on this thread. S_OK, or the failing call's result.
HRESULT WritePng(const std::wstring& path, UINT width, UINT height, UINT stride, const BYTE* pixels);

}  // namespace ssio::doctor
