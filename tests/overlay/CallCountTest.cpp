// What each handler of the built module asks of the system per item: every
// call it makes through its import table, the native ones it reaches
// through GetProcAddress (NtCreateFile and friends) and its in-process
// helpers, with creates counted apart. An ordinary item costs the folder
// handlers one failed attribute query of its .sync and the Done search one
// query of .sync a level, with nothing on the heap; a root's record costs
// one create, one read and one close, and its .sync and ID one attribute
// query each. Counts, not timings: the same on every machine.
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
    std::vector<std::string> fileCalls;  // "CreateFileW path", "ReadFile", "NtCreateFile name"
    long creates, natives, registry, heap, locks, user;
    long lastError;  // GetLastError and SetLastError
    long copies;     // memcpy and memmove
    std::string local;  // every in-process helper with its count, for the message
  };

  Seen Query(IShellIconOverlayIdentifier* handler, const std::wstring& path) {
    ImportTrace trace(module->Handle());
    EXPECT_TRUE(trace.Ok()) << "the module's imports of CreateFileW and GetFileAttributesW were not found";
    EXPECT_TRUE(trace.Redirected("GetProcAddress")) << "native calls resolved during the query would be missed";
#if defined(__MINGW32__)
    // The runtime's mutexes make their semaphores through this import: with
    // it traced, a lock made during a query is counted.
    EXPECT_TRUE(trace.Redirected("CreateSemaphoreW")) << "the module's lock import is not traced";
#endif
    Seen seen;
    seen.answer = handler->IsMemberOf(path.c_str(), 0);
    for (const TracedCall& call : trace.FileCalls())
      seen.fileCalls.push_back(call.path.empty() ? call.function : call.function + (" " + Utf8(call.path)));
    seen.creates = trace.Count(CallKind::kCreate);
    seen.natives = trace.Count(CallKind::kNative);
    seen.registry = trace.Count(CallKind::kRegistry);
    seen.heap = trace.Count(CallKind::kHeap);
    seen.locks = trace.Count(CallKind::kLock);
    seen.user = trace.Count(CallKind::kUser);
    seen.lastError = trace.CountOf("GetLastError") + trace.CountOf("SetLastError");
    seen.copies = trace.CountOf("memcpy") + trace.CountOf("memmove");
    for (const auto& [function, count] : trace.CountsOf(CallKind::kLocal))
      seen.local += std::string(function) + " x" + std::to_string(count) + " ";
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

// A count of 0 below means something only if the trace sees what it
// counts: a new handler object is an allocation, and switching the log on
// opens its file inside its checked folder through ntdll.
TEST_F(CallCount, TheTraceSeesAllocationsAndNativeCalls) {
  ImportTrace trace(module->Handle());
  ASSERT_TRUE(trace.Ok());
  ASSERT_TRUE(env.SetLog(true));
  ComRef<IShellIconOverlayIdentifier> handler = module->Handler(kDoneClsid);
  ASSERT_TRUE(handler);
  EXPECT_GE(trace.Count(CallKind::kHeap), 1);
  EXPECT_TRUE(trace.Redirected("NtCreateFile"));
  EXPECT_GE(trace.CountOf("NtCreateFile"), 1) << "the log's file, opened inside its folder";
  EXPECT_GE(trace.Count(CallKind::kNative), trace.CountOf("NtCreateFile"));
  EXPECT_GE(trace.Count(CallKind::kCreate), trace.CountOf("NtCreateFile")) << "a native create is a create";
  EXPECT_GE(trace.Count(CallKind::kLocal), 1) << "the log's lock, at least";
}

TEST_F(CallCount, AnOrdinaryItemCostsOneFileCallAndNoAllocation) {
  ASSERT_TRUE(MakeFile(At(L"plain.txt")));
  ASSERT_TRUE(MakeDirs(At(L"folder")));
  ASSERT_TRUE(MakeFile(At(L"file.qvph")));
  auto syncQuery = [](const std::wstring& path) {
    return std::vector<std::string>{Call("GetFileAttributesW", path + L"\\.sync")};
  };
  auto itemQuery = [](const std::wstring& path) {
    return std::vector<std::string>{Call("GetFileAttributesW", path)};
  };
  auto nothing = [](const std::wstring&) { return std::vector<std::string>{}; };
  const OrdinaryCase cases[] = {
      {"read-write, a file", 0, L"plain.txt", syncQuery},
      {"read-write, a folder", 0, L"folder", syncQuery},
      {"read-write, missing", 0, L"missing", syncQuery},
      {"read-only, a file", 1, L"plain.txt", syncQuery},
      {"read-only, a folder", 1, L"folder", syncQuery},
      {"Done, a folder", 2, L"folder", itemQuery},
      {"Done, missing", 2, L"missing", itemQuery},
      // Declined whatever the disk says, so the disk is not asked.
      {"Done, a placeholder", 2, L"file.qvph", nothing},
  };
  IShellIconOverlayIdentifier* const handlers[] = {rw.Get(), ro.Get(), done.Get()};
  // What one log line costs in last-error calls with the log off (none,
  // while its lock needs no keeper): a placeholder's Done decision makes no
  // system call and logs one line, a folder handler logs two. The decisions
  // themselves add none.
  const long perLine = Query(done.Get(), At(L"file.qvph")).lastError;
  for (const OrdinaryCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::wstring path = At(c.item);
    Seen seen = Query(handlers[c.handler], path);
    SCOPED_TRACE("in-process calls: " + seen.local);
    EXPECT_EQ(seen.answer, S_FALSE);
    EXPECT_EQ(seen.fileCalls, c.calls(path));
    EXPECT_EQ(seen.creates, 0);
    EXPECT_EQ(seen.natives, 0);
    EXPECT_EQ(seen.registry, 0);
    EXPECT_EQ(seen.user, 0);
    EXPECT_EQ(seen.heap, 0) << "allocations";
    EXPECT_EQ(seen.locks, 0) << "locks created";
    EXPECT_EQ(seen.lastError, perLine * (c.handler == 2 ? 1 : 2));
    EXPECT_LE(seen.copies, 1) << "the item's path copied once, its suffix written in place";
  }
}

// Once Explorer has shown a link (a reparse-point folder, remembered so
// that what lies below it is bounded), an ordinary item elsewhere makes the
// very calls it made before: the remembered links are read without a lock
// or a call.
TEST_F(CallCount, AShownLinkAddsNoCallToAnOrdinaryItem) {
  ASSERT_TRUE(MakeFile(At(L"plain.txt")));
  ASSERT_TRUE(MakeDirs(At(L"folder")));
  IShellIconOverlayIdentifier* const handlers[] = {rw.Get(), ro.Get(), done.Get()};
  const wchar_t* const items[] = {L"plain.txt", L"folder", L"missing"};
  std::vector<Seen> before;
  for (IShellIconOverlayIdentifier* handler : handlers)
    for (const wchar_t* item : items) before.push_back(Query(handler, At(item)));
  for (int i = 0; i < 40; ++i) {
    const std::wstring link = At(L"links\\lnk" + std::to_wstring(i));
    rw->IsMemberOf(link.c_str(), FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT);
  }
  // The links were bounded like shares: their questions end on the
  // module's workers, whose calls the trace counts too. Those calls stop; a
  // call added to an ordinary item's own path would not, so each item is
  // asked until it makes the calls of before, for a few seconds at most.
  const auto same = [](const Seen& a, const Seen& b) {
    return a.answer == b.answer && a.fileCalls == b.fileCalls && a.local == b.local && a.creates == b.creates &&
           a.natives == b.natives && a.registry == b.registry && a.heap == b.heap && a.locks == b.locks &&
           a.user == b.user;
  };
  size_t next = 0;
  for (IShellIconOverlayIdentifier* handler : handlers) {
    for (const wchar_t* item : items) {
      SCOPED_TRACE(Utf8(item));
      const Seen& was = before[next++];
      Seen now = Query(handler, At(item));
      for (const ULONGLONG end = GetTickCount64() + 5000; !same(now, was) && GetTickCount64() < end;) {
        Sleep(50);
        now = Query(handler, At(item));
      }
      EXPECT_EQ(now.answer, was.answer);
      EXPECT_EQ(now.fileCalls, was.fileCalls);
      EXPECT_EQ(now.local, was.local) << "in-process calls";
      EXPECT_EQ(now.creates + now.natives + now.registry + now.heap + now.locks + now.user,
                was.creates + was.natives + was.registry + was.heap + was.locks + was.user);
    }
  }
}

TEST_F(CallCount, DoneSearchesOneAttributeQueryALevelAndAllocatesNothing) {
  const std::wstring file = At(L"T\\sub\\b.txt");
  ASSERT_TRUE(MakeFile(file));
  ASSERT_LT(file.size(), size_t(MAX_PATH)) << "the scratch folder's path is unusually long";
  const long perLine = Query(done.Get(), At(L"x.qvph")).lastError;
  Seen seen = Query(done.Get(), file);
  SCOPED_TRACE("in-process calls: " + seen.local);
  EXPECT_EQ(seen.answer, S_FALSE);
  std::vector<std::string> expected{Call("GetFileAttributesW", file)};
  for (const std::string& probe : AttributeQueriesUpTo(file)) expected.push_back(probe);
  EXPECT_EQ(seen.fileCalls, expected);
  EXPECT_EQ(seen.creates, 0);
  EXPECT_EQ(seen.natives, 0);
  EXPECT_EQ(seen.registry, 3) << "the switch: open, query, close";
  EXPECT_EQ(seen.user, 0);
  EXPECT_EQ(seen.heap, 0) << "allocations";
  EXPECT_EQ(seen.locks, 0) << "locks created";
  EXPECT_LE(seen.copies, 1) << "the item's path copied once for the whole search";
  EXPECT_EQ(seen.lastError, perLine) << "the switch's key closed without saving an error it cannot change";
}

// A root's record: .sync asked by name (a link shows there), the stream
// opened by path never through a link on ID, one read, one close; the root
// test adds the query of ID, for a root of the handler's own type only. A
// file inside finds the root with one query of .sync a level and reads the
// record the same way. One create each, and no folder opened at all.
TEST_F(CallCount, ARootsRecordCostsOneCreateOneReadAndOneClose) {
  const std::wstring root = At(L"S");
  ASSERT_TRUE(MakeSyncRoot(root, Record(2, 1, UserNameUtf8())));
  ASSERT_TRUE(MakeFile(root + L"\\docs\\a.txt"));
  const std::string askSync = Call("GetFileAttributesW", root + L"\\.sync");
  const std::string askId = Call("GetFileAttributesW", root + L"\\.sync\\ID");
  const std::vector<std::string> record{askSync, Call("CreateFileW", root + L"\\.sync\\ID:_TYPE"), "ReadFile",
                                        "CloseHandle"};

  Seen theirs = Query(ro.Get(), root);
  EXPECT_EQ(theirs.answer, S_FALSE);
  EXPECT_EQ(theirs.fileCalls, record) << "a record of the other type declines without the root test";
  EXPECT_EQ(theirs.creates, 1);
  EXPECT_EQ(theirs.natives, 0);
  EXPECT_EQ(theirs.registry + theirs.user, 0);

  Seen mine = Query(rw.Get(), root);
  EXPECT_EQ(mine.answer, S_OK);
  std::vector<std::string> recordAndRoot = record;
  recordAndRoot.push_back(askId);
  EXPECT_EQ(mine.fileCalls, recordAndRoot);
  EXPECT_EQ(mine.creates, 1);
  EXPECT_EQ(mine.natives, 0);
  EXPECT_EQ(mine.user, 1);
  EXPECT_EQ(mine.registry, 3);
  EXPECT_EQ(mine.locks, 0) << "no handle lock for the record";

  const std::wstring file = root + L"\\docs\\a.txt";
  Seen marked = Query(done.Get(), file);
  EXPECT_EQ(marked.answer, S_OK);
  EXPECT_EQ(marked.fileCalls,
            (std::vector<std::string>{Call("GetFileAttributesW", file),
                                      Call("GetFileAttributesW", root + L"\\docs\\.sync"), askSync, askId,
                                      Call("CreateFileW", root + L"\\.sync\\ID:_TYPE"), "ReadFile", "CloseHandle",
                                      Call("GetFileAttributesW", file)}));
  EXPECT_EQ(marked.creates, 1);
  EXPECT_EQ(marked.natives, 0);
  EXPECT_EQ(marked.user, 1);
  EXPECT_EQ(marked.registry, 3);
  EXPECT_EQ(marked.locks, 0);
}

}  // namespace
}  // namespace ssio::test
