#pragma once
// Owners of kernel handles, of directory searches and of loaded modules.
// Closing keeps GetLastError() as it was, so an owner going out of scope
// never hides the error of the call that failed.
#include <windows.h>

#include "win/UniqueOwner.h"

namespace ssio {

// CreateFileW answers INVALID_HANDLE_VALUE, CreateEventW and friends null:
// both mean none.
struct KernelHandleTraits {
  using Value = HANDLE;
  static Value None() { return INVALID_HANDLE_VALUE; }
  static bool IsNone(Value handle) { return handle == INVALID_HANDLE_VALUE || handle == nullptr; }
  static void Close(Value handle) { CloseHandle(handle); }
};

struct FindHandleTraits {
  using Value = HANDLE;
  static Value None() { return INVALID_HANDLE_VALUE; }
  static bool IsNone(Value handle) { return handle == INVALID_HANDLE_VALUE || handle == nullptr; }
  static void Close(Value handle) { FindClose(handle); }
};

struct ModuleTraits {
  using Value = HMODULE;
  static Value None() { return nullptr; }
  static bool IsNone(Value module) { return module == nullptr; }
  static void Close(Value module) { FreeLibrary(module); }
};

// A HANDLE closed with CloseHandle: files, events, mutexes, processes.
using UniqueHandle = UniqueOwner<KernelHandleTraits>;
// A directory search handle of FindFirstFileW, closed with FindClose.
using UniqueFindHandle = UniqueOwner<FindHandleTraits>;
// A module of LoadLibraryW or LoadLibraryExW, let go with FreeLibrary.
using UniqueModule = UniqueOwner<ModuleTraits>;

}  // namespace ssio
