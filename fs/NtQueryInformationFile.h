#pragma once
// ntdll's NtQueryInformationFile, resolved at run time: the delete-pending
// probe (class 5) and the stream enumeration (class 22) need it, and the
// SDK import library of every toolchain does not carry it.
#include <windows.h>

namespace ssio {

struct IoStatusBlock {
  union {
    LONG Status;
    void* Pointer;
  };
  ULONG_PTR Information;
};

using NtQueryInformationFileFn = LONG(WINAPI*)(HANDLE file, IoStatusBlock* status, void* buffer,
                                               ULONG length, ULONG informationClass);

constexpr ULONG kFileStandardInformation = 5;
constexpr ULONG kFileStreamInformation = 22;
constexpr LONG kStatusBufferOverflow = static_cast<LONG>(0x80000005);
constexpr LONG kStatusNotImplemented = static_cast<LONG>(0xC0000002);

// Looks the function up afresh (ntdll is loaded if it is not); null when
// missing. Each caller keeps the answer in its own one-time static.
NtQueryInformationFileFn ResolveNtQueryInformationFile();

}  // namespace ssio
