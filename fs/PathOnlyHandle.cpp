/*
 * Cuts off the data operations inherited from FileHandle by answering each with a constant and
 * ignoring its arguments.
 */
#include "fs/PathOnlyHandle.h"

namespace ssio {

PathOnlyHandle::PathOnlyHandle(const std::wstring& path) : FileHandle(path) {}

bool PathOnlyHandle::Seek(uint64_t) { return false; }
bool PathOnlyHandle::SetSize(uint64_t) { return false; }
// The path is not looked up, so 0 does not tell whether the item exists.
uint64_t PathOnlyHandle::GetSize() { return 0; }
// BeginOpen is not reached, so the mode and last error keep their values.
bool PathOnlyHandle::Open(int32_t, uint32_t, uint32_t) { return false; }
uint32_t PathOnlyHandle::Read(void*, uint32_t) { return 0; }
bool PathOnlyHandle::ReadAt(void*, uint32_t, uint64_t) { return false; }
uint32_t PathOnlyHandle::Write(const void*, uint32_t) { return 0; }
bool PathOnlyHandle::WriteAt(const void*, uint32_t, uint64_t) { return false; }
bool PathOnlyHandle::Flush() { return false; }
bool PathOnlyHandle::CopyFrom(const std::wstring&, int32_t) { return false; }

}  // namespace ssio
