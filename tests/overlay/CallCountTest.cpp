// What each handler of the built module asks of the system per item, seen
// through the module's own import table: an ordinary item costs the folder
// handlers one failed open of its .sync and nothing on the heap, the Done
// search one attribute query of .sync a level, and a sync folder root's ID
// and record are looked up inside its checked .sync folder. Names opened
// relative to a folder handle go to ntdll's NtCreateFile, which the module
// resolves at run time: the import table does not show them. Counts, not
// timings: the same on every machine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "overlay/OverlayFixture.h"
#include "support/ImportTrace.h"

namespace ssio::test {
namespace {

class CallCount : public OverlayTest {
 protected:
  void SetUp() override {
    OverlayTest::SetUp();
    // The log off, as in the measured case: with it on every query writes
    // lines. The switch is applied when the object count changes.
    ASSERT_TRUE(env.SetLog(false));
    module->Handler(kRWClsid).Reset();
    // First use resolves what the module needs once per process.
    for (IShellIconOverlayIdentifier* handler : {rw.Get(), ro.Get(), done.Get()})
      handler->IsMemberOf(env.Scratch().Path().c_str(), 0);
  }

  // The calls of one query, counted while it runs.
  struct Seen {
    HRESULT answer;
    std::vector<std::string> fileCalls;  // "CreateFileW path", "ReadFile"
    long registry, heap, locks, user;
  };

  Seen Query(IShellIconOverlayIdentifier* handler, const std::wstring& path) {
    ImportTrace trace(module->Handle());
    EXPECT_TRUE(trace.Ok()) << "the module's imports of CreateFileW and GetFileAttributesW were not found";
#if defined(__MINGW32__)
    // The runtime's mutexes make their semaphores through this import: with
    // it traced, a lock made during a query is counted.
    EXPECT_TRUE(trace.Redirected("CreateSemaphoreW")) << "the module's lock import is not traced";
#endif
    Seen seen;
    seen.answer = handler->IsMemberOf(path.c_str(), 0);
    for (const TracedCall& call : trace.FileCalls())
      seen.fileCalls.push_back(call.path.empty() ? call.function : call.function + (" " + Utf8(call.path)));
    seen.registry = trace.Count(CallKind::kRegistry);
    seen.heap = trace.Count(CallKind::kHeap);
    seen.locks = trace.Count(CallKind::kLock);
    seen.user = trace.Count(CallKind::kUser);
    return seen;
  }
};

std::string Call(const char* function, const std::wstring& path) { return function + (" " + Utf8(path)); }

// Every folder above file down to its drive, as root\.sync; worked out
// here from the path alone.
std::vector<std::string> AttributeQueriesUpTo(const std::wstring& file) {
  std::vector<std::string> calls;
  for (size_t cut = file.rfind(L'\\'); cut != std::wstring::npos && cut >= 2; cut = file.rfind(L'\\', cut - 1)) {
    calls.push_back(Call("GetFileAttributesW", file.substr(0, cut) + L"\\.sync"));
    if (cut == 2) break;
  }
  return calls;
}

struct OrdinaryCase {
  const char* name;
  int handler;  // 0 read-write, 1 read-only, 2 Done
  const wchar_t* item;
  std::vector<std::string> (*calls)(const std::wstring& path);
};

// A count of 0 below means something only if the trace sees the module's
// allocations at all: a new handler object is one.
TEST_F(CallCount, TheTraceSeesTheModulesAllocations) {
  ImportTrace trace(module->Handle());
  ASSERT_TRUE(trace.Ok());
  ComRef<IShellIconOverlayIdentifier> handler = module->Handler(kDoneClsid);
  ASSERT_TRUE(handler);
  EXPECT_GE(trace.Count(CallKind::kHeap), 1);
}

TEST_F(CallCount, AnOrdinaryItemCostsOneFileCallAndNoAllocation) {
  ASSERT_TRUE(MakeFile(At(L"plain.txt")));
  ASSERT_TRUE(MakeDirs(At(L"folder")));
  ASSERT_TRUE(MakeFile(At(L"file.qvph")));
  auto streamOpen = [](const std::wstring& path) {
    return std::vector<std::string>{Call("CreateFileW", path + L"\\.sync")};
  };
  auto itemQuery = [](const std::wstring& path) {
    return std::vector<std::string>{Call("GetFileAttributesW", path)};
  };
  auto nothing = [](const std::wstring&) { return std::vector<std::string>{}; };
  const OrdinaryCase cases[] = {
      {"read-write, a file", 0, L"plain.txt", streamOpen},
      {"read-write, a folder", 0, L"folder", streamOpen},
      {"read-write, missing", 0, L"missing", streamOpen},
      {"read-only, a file", 1, L"plain.txt", streamOpen},
      {"read-only, a folder", 1, L"folder", streamOpen},
      {"Done, a folder", 2, L"folder", itemQuery},
      {"Done, missing", 2, L"missing", itemQuery},
      // Declined whatever the disk says, so the disk is not asked.
      {"Done, a placeholder", 2, L"file.qvph", nothing},
  };
  IShellIconOverlayIdentifier* const handlers[] = {rw.Get(), ro.Get(), done.Get()};
  for (const OrdinaryCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::wstring path = At(c.item);
    Seen seen = Query(handlers[c.handler], path);
    EXPECT_EQ(seen.answer, S_FALSE);
    EXPECT_EQ(seen.fileCalls, c.calls(path));
    EXPECT_EQ(seen.registry, 0);
    EXPECT_EQ(seen.user, 0);
    EXPECT_EQ(seen.heap, 0) << "allocations";
    EXPECT_EQ(seen.locks, 0) << "locks created";
  }
}

TEST_F(CallCount, DoneSearchesOneAttributeQueryALevelAndAllocatesNothing) {
  const std::wstring file = At(L"T\\sub\\b.txt");
  ASSERT_TRUE(MakeFile(file));
  ASSERT_LT(file.size(), size_t(MAX_PATH)) << "the scratch folder's path is unusually long";
  Seen seen = Query(done.Get(), file);
  EXPECT_EQ(seen.answer, S_FALSE);
  std::vector<std::string> expected{Call("GetFileAttributesW", file)};
  for (const std::string& probe : AttributeQueriesUpTo(file)) expected.push_back(probe);
  EXPECT_EQ(seen.fileCalls, expected);
  EXPECT_EQ(seen.registry, 3) << "the switch: open, query, close";
  EXPECT_EQ(seen.user, 0);
  EXPECT_EQ(seen.heap, 0) << "allocations";
  EXPECT_EQ(seen.locks, 0) << "locks created";
}

// The record: .sync opened, its name asked whether it is a real folder
// (Wine shows a link only there), the stream opened inside it (ntdll), one
// read, two closes. The root test: .sync asked, opened, ID opened inside it
// (ntdll) and asked for its attributes, two closes.
TEST_F(CallCount, ARootsRecordAndIdAreReadInsideItsCheckedSyncFolder) {
  const std::wstring root = At(L"S");
  ASSERT_TRUE(MakeSyncRoot(root, Record(2, 1, UserNameUtf8())));
  ASSERT_TRUE(MakeFile(root + L"\\docs\\a.txt"));
  const std::string openSync = Call("CreateFileW", root + L"\\.sync");
  const std::string askSync = Call("GetFileAttributesW", root + L"\\.sync");
  const std::vector<std::string> record{openSync, askSync, "CloseHandle", "ReadFile", "CloseHandle"};

  Seen theirs = Query(ro.Get(), root);
  EXPECT_EQ(theirs.answer, S_FALSE);
  EXPECT_EQ(theirs.fileCalls, record) << "a record of the other type declines without the root test";
  EXPECT_EQ(theirs.registry + theirs.user, 0);

  Seen mine = Query(rw.Get(), root);
  EXPECT_EQ(mine.answer, S_OK);
  std::vector<std::string> recordAndRoot = record;
  for (const std::string& call : {askSync, openSync, std::string("GetFileInformationByHandleEx"),
                                  std::string("CloseHandle"), std::string("CloseHandle")})
    recordAndRoot.push_back(call);
  EXPECT_EQ(mine.fileCalls, recordAndRoot);
  EXPECT_EQ(mine.user, 1);
  EXPECT_EQ(mine.registry, 3);
  EXPECT_EQ(mine.locks, 0) << "no handle lock for the record";

  const std::wstring file = root + L"\\docs\\a.txt";
  Seen marked = Query(done.Get(), file);
  EXPECT_EQ(marked.answer, S_OK);
  // The record is read inside the .sync folder the search checked.
  EXPECT_EQ(marked.fileCalls,
            (std::vector<std::string>{Call("GetFileAttributesW", file),
                                      Call("GetFileAttributesW", root + L"\\docs\\.sync"), askSync, openSync,
                                      "GetFileInformationByHandleEx", "CloseHandle", "ReadFile", "CloseHandle",
                                      "CloseHandle", Call("GetFileAttributesW", file)}));
  EXPECT_EQ(marked.user, 1);
  EXPECT_EQ(marked.registry, 3);
  EXPECT_EQ(marked.locks, 0);
}

}  // namespace
}  // namespace ssio::test
