// What every handle class shares: the operation table (which class answers
// what, with which fixed result, under the lock or not), the common state,
// and the per-handle lock under several threads.
#include "fs/Handle.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fs/FileHandle.h"
#include "fs/FolderHandle.h"
#include "fs/FsTestSupport.h"
#include "fs/StreamHandle.h"
#include "fs/SymlinkHandle.h"
#include "win/UniqueHandle.h"
#include "support/ScratchDir.h"

namespace ssio {
namespace {

enum Op {
  kSeek, kSetSize, kGetName, kGetModifiedTime, kGetSize, kOpen, kClose, kIsOpen, kRead, kReadAt,
  kWrite, kWriteAt, kFlush, kCopyFrom, kDelete, kDeleteStreams, kCreate, kIsDeletePending, kGetKind,
  kOpCount
};

const char* const kOpNames[kOpCount] = {
    "Seek", "SetSize", "GetName", "GetModifiedTime", "GetSize", "Open", "Close", "IsOpen", "Read", "ReadAt",
    "Write", "WriteAt", "Flush", "CopyFrom", "Delete", "DeleteStreams", "Create", "IsDeletePending", "GetKind"};

// Runs one operation with harmless arguments; its result as a number.
uint64_t RunOp(SyncHandle& handle, Op op, const std::wstring& copySource) {
  char buffer[8] = "abcdefg";
  switch (op) {
    case kSeek: return handle.Seek(2);
    case kSetSize: return handle.SetSize(3);
    case kGetName: return handle.GetName().size();
    case kGetModifiedTime: return handle.GetModifiedTime();
    case kGetSize: return handle.GetSize();
    case kOpen: return handle.Open(kOpenModeAttributesOnly, 0, FILE_ATTRIBUTE_NORMAL);
    case kClose: handle.Close(); return 0;
    case kIsOpen: return handle.IsOpen();
    case kRead: return handle.Read(buffer, 4);
    case kReadAt: return handle.ReadAt(buffer, 4, 0);
    case kWrite: return handle.Write(L"abc", 4);
    case kWriteAt: return handle.WriteAt(buffer, 4, 0);
    case kFlush: return handle.Flush();
    case kCopyFrom: return handle.CopyFrom(copySource, kHandleFile);
    case kDelete: return handle.Delete(false);
    case kDeleteStreams: return handle.DeleteStreams();
    case kCreate: return handle.Create();
    case kIsDeletePending: return handle.IsDeletePending();
    case kGetKind: return static_cast<uint64_t>(handle.GetKind());
    default: return 0;
  }
}

// One column of the operation table. "own" is the class's own (or an
// inherited own) implementation, which takes the lock; "own-nolock" is one
// that does not; anything else is a fixed result, taken without the lock.
struct ClassColumn {
  const char* name;
  int32_t kind;
  const char* cells[kOpCount];
};

const ClassColumn kColumns[] = {
    {"File", kHandleFile,
     {"own", "own", "own", "own", "own", "own", "own", "own-nolock", "own", "own", "own", "own", "own", "own",
      "own", "own", "own", "own", "1"}},
    {"Folder", kHandleFolder,
     {"false", "false", "own", "own", "0", "false", "own", "own-nolock", "0", "false", "0", "false", "false",
      "false", "own", "own", "own", "own", "2"}},
    {"Link", kHandleLink,
     {"false", "false", "own", "own", "0", "false", "own", "own-nolock", "0", "false", "own", "false", "false",
      "false", "own", "own", "true", "own", "3"}},
    {"Stream", kHandleStream,
     {"own", "own", "own", "all", "own", "own", "own", "own", "own", "own", "own", "own", "own", "own", "own",
      "false", "false", "own", "5"}},
};

bool IsOwn(const char* cell) { return std::string(cell).compare(0, 3, "own") == 0; }
bool TakesLock(const char* cell) { return std::string(cell) == "own"; }

uint64_t FixedValue(const char* cell) {
  std::string text(cell);
  if (text == "false") return 0;
  if (text == "true") return 1;
  if (text == "all") return UINT64_MAX;
  return std::stoull(text);
}

void PrintTo(const ClassColumn& column, std::ostream* os) { *os << column.name; }

// A handle class with its lock reachable from the test.
template <class T>
class Exposed : public T {
 public:
  using T::T;
  using SyncHandle::HandleLock;
};

std::unique_ptr<SyncHandle> MakeExposed(int32_t kind, const std::wstring& path, CriticalSection** lock) {
  switch (kind) {
    case kHandleFile: { auto* h = new Exposed<FileHandle>(path); *lock = &h->HandleLock(); return std::unique_ptr<SyncHandle>(h); }
    case kHandleFolder: { auto* h = new Exposed<FolderHandle>(path); *lock = &h->HandleLock(); return std::unique_ptr<SyncHandle>(h); }
    case kHandleLink: { auto* h = new Exposed<SymlinkHandle>(path); *lock = &h->HandleLock(); return std::unique_ptr<SyncHandle>(h); }
    default: { auto* h = new Exposed<StreamHandle>(PathVector(path)); *lock = &h->HandleLock(); return std::unique_ptr<SyncHandle>(h); }
  }
}

class OperationTable : public ::testing::TestWithParam<ClassColumn> {
 protected:
  // An item of every sort, so a fixed result cannot pass for the outcome of
  // an own implementation: a 4-byte file with a 4-byte stream, and a folder
  // with a file in it.
  void SetUp() override {
    ASSERT_TRUE(test::WriteFileBytes(m_scratch / L"file", "data"));
    ASSERT_TRUE(test::WriteFileBytes(m_scratch / L"file:s", "more"));
    ASSERT_TRUE(test::MakeDir(m_scratch / L"dir"));
    ASSERT_TRUE(test::WriteFileBytes(m_scratch / L"dir\\inner", "x"));
    ASSERT_TRUE(test::WriteFileBytes(m_scratch / L"source", "copied"));
    ASSERT_TRUE(test::SetLastWriteTime(m_scratch / L"file", test::UnixSecondsToFileTime(1600000000)));
  }

  std::wstring ItemPath(int32_t kind) const {
    switch (kind) {
      case kHandleFolder: return m_scratch / L"dir";
      case kHandleStream: return m_scratch / L"file\\s";
      default: return m_scratch / L"file";
    }
  }

  test::ScratchDir m_scratch;
};

TEST_P(OperationTable, FixedResultsHaveNoOtherEffect) {
  const ClassColumn& column = GetParam();
  std::shared_ptr<SyncHandle> handle = MakeHandle(ItemPath(column.kind), column.kind);
  ASSERT_TRUE(handle);
  // A state worth keeping first, which no fixed answer may touch: a
  // recorded error for the folder, an open OS handle for the stream.
  if (column.kind == kHandleFolder) {
    ASSERT_FALSE(handle->Delete(false));  // not empty
    ASSERT_NE(handle->LastError(), 0u);
  } else if (column.kind == kHandleStream) {
    ASSERT_TRUE(handle->Open(kOpenModeReadWriteThrough, 0, FILE_ATTRIBUTE_NORMAL));
  }
  bool open = handle->IsOpen();
  uint32_t recorded = handle->LastError();
  int32_t mode = handle->Mode();

  for (int op = 0; op < kOpCount; ++op) {
    const char* cell = column.cells[op];
    if (IsOwn(cell)) continue;
    EXPECT_EQ(RunOp(*handle, static_cast<Op>(op), m_scratch / L"source"), FixedValue(cell))
        << column.name << "::" << kOpNames[op];
    EXPECT_EQ(handle->LastError(), recorded) << column.name << "::" << kOpNames[op];
    EXPECT_EQ(handle->Mode(), mode) << column.name << "::" << kOpNames[op];
  }
  EXPECT_EQ(handle->IsOpen(), open);
  handle->Close();
  EXPECT_EQ(test::ReadFileBytes(m_scratch / L"file"), "data");
  EXPECT_EQ(test::ReadFileBytes(m_scratch / L"file:s"), "more");
  EXPECT_EQ(test::ReadFileBytes(m_scratch / L"dir\\inner"), "x");
}

// How long an operation that needs no lock gets to finish while the lock is
// held elsewhere. One that does need it cannot finish within any wait, so
// the wait only bounds how surely a lock-free operation would be caught.
constexpr DWORD kLockFreeFinishMs = 100;
constexpr DWORD kDeadlineMs = 10000;

TEST_P(OperationTable, OwnOperationsTakeTheLockAndFixedOnesDoNot) {
  const ClassColumn& column = GetParam();
  CriticalSection* lock = nullptr;
  std::unique_ptr<SyncHandle> handle = MakeExposed(column.kind, m_scratch / L"missing\\item", &lock);

  for (int op = 0; op < kOpCount; ++op) {
    const char* cell = column.cells[op];
    UniqueHandle started(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    UniqueHandle finished(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    ASSERT_TRUE(started && finished);
    lock->Enter();
    std::thread worker([&] {
      SetEvent(started.Get());
      RunOp(*handle, static_cast<Op>(op), m_scratch / L"missing\\source");
      SetEvent(finished.Get());
    });
    WaitForSingleObject(started.Get(), INFINITE);
    if (TakesLock(cell)) {
      // While this thread holds the lock the operation must wait for it.
      EXPECT_EQ(WaitForSingleObject(finished.Get(), kLockFreeFinishMs), DWORD(WAIT_TIMEOUT))
          << column.name << "::" << kOpNames[op] << " ran without the lock";
    } else {
      // It must finish although the lock is held; a deadline, not a timing.
      EXPECT_EQ(WaitForSingleObject(finished.Get(), kDeadlineMs), DWORD(WAIT_OBJECT_0))
          << column.name << "::" << kOpNames[op] << " waited for the lock";
    }
    lock->Leave();
    worker.join();
    EXPECT_EQ(WaitForSingleObject(finished.Get(), 0), DWORD(WAIT_OBJECT_0)) << column.name << "::" << kOpNames[op];
  }
}

INSTANTIATE_TEST_SUITE_P(Classes, OperationTable, ::testing::ValuesIn(kColumns),
                         [](const ::testing::TestParamInfo<ClassColumn>& info) { return info.param.name; });

TEST(SyncHandle, GetNameIsTheTextAfterTheLastSlash) {
  struct Case {
    const wchar_t* path;
    const wchar_t* name;
  } cases[] = {
      {L"C:\\dir\\file.txt", L"file.txt"},
      {L"file.txt", L"file.txt"},
      {L"a/b/c", L"c"},
      {L"C:/dir\\sub/x", L"x"},
      {L"\\\\server\\share", L"share"},
  };
  for (const Case& c : cases) EXPECT_EQ(FileHandle(c.path).GetName(), c.name) << c.path;
  // A path that ends with a separator has an empty name; the factory never
  // makes one, a direct construction can.
  EXPECT_EQ(FileHandle(L"C:\\dir/").GetName(), L"");
  EXPECT_EQ(FileHandle(L"").GetName(), L"");
}

TEST(SyncHandle, PathIsCopiedUpToItsFirstNul) {
  FileHandle handle(std::wstring(L"C:\\a\0hidden", 11));
  EXPECT_EQ(handle.Path(), L"C:\\a");
}

TEST(SyncHandle, ConstructedStateIsClosedWithModeMinusOneAndNoError) {
  test::ScratchDir scratch;
  for (int32_t kind : {1, 2, 3, 4, 5}) {
    std::shared_ptr<SyncHandle> handle = MakeHandle(scratch / L"x", kind);
    ASSERT_TRUE(handle);
    EXPECT_FALSE(handle->IsOpen()) << kind;
    EXPECT_EQ(handle->Mode(), kClosedMode) << kind;
    EXPECT_EQ(handle->LastError(), 0u) << kind;
  }
}

TEST(SyncHandle, CloseResetsModeAndErrorOfAFailedOpen) {
  test::ScratchDir scratch;
  for (int32_t kind : {kHandleFile, kHandleStream}) {
    std::shared_ptr<SyncHandle> handle = MakeHandle(scratch / L"missing", kind);
    EXPECT_FALSE(handle->Open(kOpenModeRecord, 0, FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(handle->Mode(), kOpenModeRecord) << kind;
    EXPECT_EQ(handle->LastError(), DWORD(ERROR_FILE_NOT_FOUND)) << kind;
    handle->Close();
    EXPECT_EQ(handle->Mode(), kClosedMode) << kind;
    EXPECT_EQ(handle->LastError(), 0u) << kind;
  }
}

// An exclusive open succeeds only when no handle of ours is left open.
bool NobodyHoldsIt(const std::wstring& path) {
  UniqueHandle exclusive(CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  return exclusive.IsValid();
}

TEST(SyncHandle, ReleasingTheLastOwnerClosesTheOsHandle) {
  test::ScratchDir scratch;
  std::wstring path = scratch / L"f";
  ASSERT_TRUE(test::WriteFileBytes(path, "abc"));
  for (int32_t kind : {kHandleFile, kHandleStream}) {
    std::wstring target = kind == kHandleStream ? path + L":s" : path;
    ASSERT_TRUE(test::WriteFileBytes(target, "abc"));
    std::shared_ptr<SyncHandle> owner = MakeHandle(kind == kHandleStream ? path + L"\\s" : path, kind);
    ASSERT_TRUE(owner->Open(kOpenModeReadWrite, 0, FILE_ATTRIBUTE_NORMAL));
    std::shared_ptr<SyncHandle> second = owner;
    owner.reset();
    EXPECT_FALSE(NobodyHoldsIt(target)) << kind;
    second.reset();
    EXPECT_TRUE(NobodyHoldsIt(target)) << kind;
  }
}

TEST(SyncHandleConcurrency, OneHandleSharedByReadersWritersAndACloser) {
  test::ScratchDir scratch;
  std::wstring path = scratch / L"shared";
  std::shared_ptr<SyncHandle> handle = MakeHandle(path, kHandleFile);
  ASSERT_TRUE(handle->Open(kOpenModeReadWrite, 0, FILE_ATTRIBUTE_NORMAL));

  constexpr int kWriters = 4;
  constexpr int kRecords = 64;
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (int w = 0; w < kWriters; ++w) {
    threads.emplace_back([&, w] {
      for (int i = 0; i < kRecords; ++i) {
        uint64_t record[2] = {uint64_t(w), uint64_t(i)};
        uint64_t offset = (uint64_t(w) * kRecords + i) * sizeof record;
        // A closed moment in between makes a write fail, never tear: retry.
        while (!handle->WriteAt(record, sizeof record, offset)) {
          if (!handle->IsOpen()) handle->Open(kOpenModeReadWrite, 0, FILE_ATTRIBUTE_NORMAL);
        }
        uint64_t back[2] = {};
        if (handle->ReadAt(back, sizeof back, offset)) {
          EXPECT_EQ(back[0], record[0]);
          EXPECT_EQ(back[1], record[1]);
        }
        char scratchBytes[16];
        handle->Read(scratchBytes, sizeof scratchBytes);
        handle->GetSize();
        handle->LastError();
      }
    });
  }
  threads.emplace_back([&] {
    while (!stop) {
      handle->Close();
      handle->Open(kOpenModeReadWrite, 0, FILE_ATTRIBUTE_NORMAL);
      std::this_thread::yield();
    }
  });
  for (int w = 0; w < kWriters; ++w) threads[w].join();
  stop = true;
  threads.back().join();
  handle.reset();

  std::string bytes = test::ReadFileBytes(path);
  ASSERT_EQ(bytes.size(), size_t(kWriters) * kRecords * 16);
  for (int w = 0; w < kWriters; ++w)
    for (int i = 0; i < kRecords; ++i) {
      uint64_t record[2];
      memcpy(record, bytes.data() + (size_t(w) * kRecords + i) * 16, 16);
      EXPECT_EQ(record[0], uint64_t(w));
      EXPECT_EQ(record[1], uint64_t(i));
    }
  EXPECT_TRUE(NobodyHoldsIt(path));
}

TEST(SyncHandleConcurrency, OwnersCopiedAndReleasedOnManyThreadsCloseOnce) {
  test::ScratchDir scratch;
  std::wstring path = scratch / L"owned";
  ASSERT_TRUE(test::WriteFileBytes(path, "abc"));
  for (int round = 0; round < 20; ++round) {
    std::shared_ptr<SyncHandle> owner = MakeHandle(path, kHandleFile);
    ASSERT_TRUE(owner->Open(kOpenModeReadWrite, 0, FILE_ATTRIBUTE_NORMAL));
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
      threads.emplace_back([copy = owner, &ready]() mutable {
        ++ready;
        while (ready < 6) std::this_thread::yield();
        for (int i = 0; i < 200; ++i) {
          std::shared_ptr<SyncHandle> again = copy;
          char byte;
          again->ReadAt(&byte, 1, 0);
        }
        copy.reset();  // one of these threads lets the last owner go
      });
    }
    owner.reset();
    for (std::thread& thread : threads) thread.join();
    EXPECT_TRUE(NobodyHoldsIt(path)) << round;
  }
}

}  // namespace
}  // namespace ssio
