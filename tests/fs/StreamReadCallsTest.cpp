// The record read of a sync folder root (open, size, one read of the whole
// stream) makes no call that moves the file pointer: the read has moved it
// already. Counted through this program's own import of SetFilePointer,
// which the file layer, linked into it, calls.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <memory>

#include "fs/Handle.h"
#include "support/ScratchDir.h"

namespace ssio {
namespace {

using SetFilePointerFn = DWORD(WINAPI*)(HANDLE, LONG, PLONG, DWORD);

SetFilePointerFn g_original = nullptr;
LONG g_calls = 0;

DWORD WINAPI CountingSetFilePointer(HANDLE file, LONG low, PLONG high, DWORD method) {
  InterlockedIncrement(&g_calls);
  return g_original(file, low, high, method);
}

// The import address table slot of kernel32's function `name` in this
// program, found by the import's name; null when there is none.
void** ImportSlot(const char* name) {
  auto* base = reinterpret_cast<unsigned char*>(GetModuleHandleW(nullptr));
  auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
  auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  auto* import = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress);
  for (; import->Name != 0; ++import) {
    if (_stricmp(reinterpret_cast<const char*>(base + import->Name), "kernel32.dll") != 0) continue;
    auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + import->OriginalFirstThunk);
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + import->FirstThunk);
    for (; names->u1.AddressOfData != 0; ++names, ++slots) {
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      auto* byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      if (std::strcmp(reinterpret_cast<const char*>(byName->Name), name) == 0)
        return reinterpret_cast<void**>(&slots->u1.Function);
    }
  }
  return nullptr;
}

// Routes this program's SetFilePointer calls through the counter while it
// lives.
class PointerMoveCounter {
 public:
  PointerMoveCounter() : m_slot(ImportSlot("SetFilePointer")) {
    if (m_slot == nullptr) return;
    g_original = reinterpret_cast<SetFilePointerFn>(*m_slot);
    Patch(reinterpret_cast<void*>(&CountingSetFilePointer));
  }
  ~PointerMoveCounter() {
    if (m_slot) Patch(reinterpret_cast<void*>(g_original));
  }
  PointerMoveCounter(const PointerMoveCounter&) = delete;
  PointerMoveCounter& operator=(const PointerMoveCounter&) = delete;

  bool Ok() const { return m_slot != nullptr; }
  LONG Take() { return InterlockedExchange(&g_calls, 0); }

 private:
  void Patch(void* function) {
    DWORD protection = 0;
    VirtualProtect(m_slot, sizeof(void*), PAGE_READWRITE, &protection);
    *m_slot = function;
    VirtualProtect(m_slot, sizeof(void*), protection, &protection);
  }

  void** m_slot;
};

TEST(StreamReadCalls, TheRecordReadMovesNoFilePointer) {
  test::ScratchDir scratch;
  const std::string record = "d4:modei1e5:owner4:user4:typei2ee";
  ASSERT_TRUE(test::WriteFileBytes(scratch / L"ID", ""));
  ASSERT_TRUE(test::WriteFileBytes(scratch / L"ID:_TYPE", record));
  PointerMoveCounter counter;
  ASSERT_TRUE(counter.Ok()) << "the file layer calls SetFilePointer through this program's imports";

  std::shared_ptr<SyncHandle> stream = MakeHandle(scratch / L"ID\\_TYPE", kHandleStream);
  counter.Take();
  ASSERT_TRUE(stream->Open(4, 0, FILE_ATTRIBUTE_NORMAL));
  uint32_t size = static_cast<uint32_t>(stream->GetSize());
  ASSERT_EQ(size, record.size());
  std::string bytes(size, '\0');
  ASSERT_EQ(stream->Read(&bytes[0], size), size);
  EXPECT_EQ(bytes, record);
  EXPECT_EQ(counter.Take(), 0) << "calls that moved the file pointer";

  // After a Seek the next Read puts the pointer back to its own position:
  // the counter sees both moves.
  ASSERT_TRUE(stream->Seek(2));
  char byte = 0;
  EXPECT_EQ(stream->Read(&byte, 1), 1u);
  EXPECT_EQ(byte, record[2]);
  EXPECT_EQ(counter.Take(), 2);
}

}  // namespace
}  // namespace ssio
