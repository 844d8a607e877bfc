/*
 * Opens the parent folder by path, checks it, then creates or opens the last name relative to that
 * folder's handle through NtCreateFile, which takes such a handle where CreateFileW does not.
 * Files and folders share this path through OpenParent and CreateInside, and each result has its
 * final path compared before it is used. An older file's content is cut only after those checks.
 * Native statuses leave here as Win32 error codes.
 */
#include "doctor/OutputFile.h"

#include <winternl.h>

#include "doctor/InputFile.h"

namespace ssio::doctor {
namespace {

using NtCreateFileFn = NTSTATUS(NTAPI*)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, PIO_STATUS_BLOCK, PLARGE_INTEGER,
                                        ULONG, ULONG, ULONG, ULONG, PVOID, ULONG);
using RtlNtStatusToDosErrorFn = ULONG(NTAPI*)(NTSTATUS);

constexpr ULONG kCreate = 2, kOpen = 1;  // FILE_CREATE, FILE_OPEN
constexpr ULONG kDirectoryFile = 0x1, kSynchronous = 0x20, kNonDirectory = 0x40, kOpenReparsePoint = 0x200000;
constexpr NTSTATUS kNameCollision = NTSTATUS(0xC0000035L);

template <class Fn>
Fn NtFunction(const char* name) {
  // ntdll is loaded in every Windows process, so its handle needs no LoadLibrary and no release.
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll ? reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(ntdll, name))) : nullptr;
}

DWORD ErrorOf(NTSTATUS status) {
  static const auto convert = NtFunction<RtlNtStatusToDosErrorFn>("RtlNtStatusToDosError");
  return convert ? DWORD(convert(status)) : ERROR_GEN_FAILURE;
}

// name inside the open folder, with disposition and options; the status.
NTSTATUS CreateInside(HANDLE folder, const std::wstring& name, ACCESS_MASK access, ULONG disposition, ULONG options,
                      UniqueHandle& made) {
  static const auto create = NtFunction<NtCreateFileFn>("NtCreateFile");
  if (create == nullptr) return NTSTATUS(0xC0000002L);  // not implemented
  UNICODE_STRING text;
  text.Buffer = const_cast<wchar_t*>(name.c_str());
  // UNICODE_STRING counts bytes, not characters: "a.txt" gives 10. Its buffer is borrowed from
  // name, which must outlive the call.
  text.Length = USHORT(name.size() * sizeof(wchar_t));
  text.MaximumLength = text.Length;
  OBJECT_ATTRIBUTES attributes;
  // Passing folder as the root makes the name relative to it. Case is ignored as Win32 does, so
  // "A.TXT" collides with "a.txt".
  InitializeObjectAttributes(&attributes, &text, OBJ_CASE_INSENSITIVE, folder, nullptr);
  IO_STATUS_BLOCK io = {};
  HANDLE handle = nullptr;
  // The synchronous option requires SYNCHRONIZE access, and it lets WriteFile work without an
  // OVERLAPPED. Others may read the file while it is open, but not write or delete it.
  NTSTATUS status = create(&handle, access | SYNCHRONIZE, &attributes, &io, nullptr, FILE_ATTRIBUTE_NORMAL,
                           FILE_SHARE_READ, disposition, options | kSynchronous, nullptr, 0);
  // Failure statuses are negative; made is touched only on success.
  if (status >= 0) made.Reset(handle);
  return status;
}

// The parent of path, opened without following a link, and the last name;
// refused unless the folder's final path is the parent asked for.
DWORD OpenParent(const std::wstring& path, UniqueHandle& folder, std::wstring& name) {
  // "C:\out\a.png" splits into "C:\out" and "a.png". "C:\out\" ends in its slash, leaves no name
  // and is refused.
  const std::wstring full = FullPathOf(path);
  size_t slash = full.find_last_of(L'\\');
  if (slash == std::wstring::npos || slash + 1 >= full.size()) return ERROR_INVALID_NAME;
  name = full.substr(slash + 1);
  std::wstring parent = full.substr(0, slash);
  // A drive's root keeps its backslash.
  if (parent.size() == 2 && parent[1] == L':') parent += L'\\';
  // Backup semantics are what let CreateFileW open a folder at all. The reparse flag opens a link
  // itself, so that its attribute shows below.
  folder.Reset(CreateFileW(parent.c_str(), FILE_LIST_DIRECTORY | FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | SYNCHRONIZE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!folder) return GetLastError();
  BY_HANDLE_FILE_INFORMATION info = {};
  if (!GetFileInformationByHandle(folder.Get(), &info)) return GetLastError();
  std::wstring final = FinalPathOf(folder.Get());
  // Makes the final path comparable with parent, which has no trailing backslash; a root such as
  // "C:\" has 3 characters and keeps its own.
  if (final.size() > 3 && final.back() == L'\\') final.pop_back();
  // The attribute catches a parent that is itself a link; the path comparison catches a link
  // further up, which the open has followed.
  if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
      !SamePathText(final, parent)) {
    folder.Reset();
    return kOutputIsLink;
  }
  return ERROR_SUCCESS;
}

// Needs a handle opened with DELETE access, which is why the callers ask for it. The name goes
// once the handle is closed.
void DeleteByHandle(HANDLE file) {
  FILE_DISPOSITION_INFO dispose = {TRUE};
  SetFileInformationByHandle(file, FileDispositionInfo, &dispose, sizeof dispose);
}

}  // namespace

DWORD OpenOutputFile(const std::wstring& path, UniqueHandle& file, bool replace) {
  UniqueHandle folder;
  std::wstring name;
  DWORD error = OpenParent(path, folder, name);
  if (error != ERROR_SUCCESS) return error;
  const ACCESS_MASK access = GENERIC_READ | GENERIC_WRITE | DELETE;
  bool made = true;
  // Creating first tells in one step whether the file is new, and made remembers it for the
  // clean-up.
  NTSTATUS status = CreateInside(folder.Get(), name, access, kCreate, kNonDirectory | kOpenReparsePoint, file);
  if (status == kNameCollision) {
    if (!replace) return ERROR_FILE_EXISTS;
    made = false;
    status = CreateInside(folder.Get(), name, access, kOpen, kNonDirectory | kOpenReparsePoint, file);
  }
  if (status < 0) {
    // A dangling link exists as a name but opens nothing: refused as a link.
    DWORD failed = ErrorOf(status);
    return !made && (failed == ERROR_FILE_NOT_FOUND || failed == ERROR_PATH_NOT_FOUND) ? kOutputIsLink : failed;
  }
  BY_HANDLE_FILE_INFORMATION info = {};
  if (!GetFileInformationByHandle(file.Get(), &info)) return GetLastError();
  // A second hard link is refused because writing here would change the file under its other name
  // too.
  if ((info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) ||
      info.nNumberOfLinks != 1 || !SamePathText(FinalPathOf(file.Get()), FullPathOf(path))) {
    // Only a file created by this call is removed; an older one stays as it was. This must come
    // before Reset, which gives up the handle.
    if (made) DeleteByHandle(file.Get());
    file.Reset();
    return kOutputIsLink;
  }
  // Only now, on the checked handle: what an older file held goes.
  LARGE_INTEGER zero = {};
  // kOpen keeps the old length, so the end is set at position 0, where the first write then
  // starts.
  if (!SetFilePointerEx(file.Get(), zero, nullptr, FILE_BEGIN) || !SetEndOfFile(file.Get())) return GetLastError();
  return ERROR_SUCCESS;
}

DWORD WriteOutputFile(const std::wstring& path, const void* bytes, size_t size, bool replace) {
  UniqueHandle file;
  DWORD error = OpenOutputFile(path, file, replace);
  if (error != ERROR_SUCCESS) return error;
  const BYTE* next = static_cast<const BYTE*>(bytes);
  while (size > 0) {
    // WriteFile counts in a DWORD, so large buffers go in pieces of at most 1 GiB: 2.5 GiB takes
    // 1, 1 and 0.5.
    DWORD chunk = size > (1u << 30) ? (1u << 30) : DWORD(size);
    DWORD written = 0;
    if (!WriteFile(file.Get(), next, chunk, &written, nullptr)) return GetLastError();
    // Advances by what was written, not by chunk, so a short write continues where it stopped.
    next += written;
    size -= written;
  }
  return ERROR_SUCCESS;
}

DWORD CreateOutputFolder(const std::wstring& path) {
  UniqueHandle parent, made;
  std::wstring name;
  DWORD error = OpenParent(path, parent, name);
  if (error != ERROR_SUCCESS) return error;
  NTSTATUS status = CreateInside(parent.Get(), name, FILE_LIST_DIRECTORY | DELETE, kCreate,
                                 kDirectoryFile | kOpenReparsePoint, made);
  // The name may belong to a file as well as a folder; either way it is left alone.
  if (status == kNameCollision) return ERROR_ALREADY_EXISTS;
  if (status < 0) return ErrorOf(status);
  std::wstring final = FinalPathOf(made.Get());
  if (!SamePathText(final, FullPathOf(path))) {
    DeleteByHandle(made.Get());
    return kOutputIsLink;
  }
  return ERROR_SUCCESS;
}

}  // namespace ssio::doctor
