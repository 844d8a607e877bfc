// The three handlers of the built module on a network share that answers,
// is slow or is dead (the test share of tools/support/TestShare.h, under
// Wine): the same answers as on a local disk, no call longer than the
// bound, nothing asked of a share that stopped answering, and the answers
// back once it answers again. What reaches the share is seen twice: the
// module's own calls through its import table (the round trips), and the
// operations the share counts (Wine's cost, tens per call).
#include <gtest/gtest.h>

#include <windows.h>
#include <tlhelp32.h>

#include <atomic>
#include <ctime>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "overlay/OverlayFixture.h"
#include "server/RemoteQueries.h"
#include "support/ImportTrace.h"
#include "support/TestShare.h"

namespace ssio::test {
namespace {

// The module's bound, and what scheduling on a loaded machine may add to it.
constexpr DWORD kBoundMs = 250;
constexpr DWORD kMarginMs = 1000;
// The module's own limits: worker threads in all, calls at once on a share,
// the first probe after a time-out.
constexpr int kMaxWorkers = 8;
constexpr long kMaxRunningPerShare = 3;
constexpr DWORD kFirstProbeMs = 5000;

double NowMs() {
  LARGE_INTEGER frequency, counter;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&counter);
  return double(counter.QuadPart) * 1000.0 / double(frequency.QuadPart);
}

int ThreadsOfThisProcess() {
  UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
  if (!snapshot) return -1;
  THREADENTRY32 entry = {};
  entry.dwSize = sizeof entry;
  int count = 0;
  for (BOOL more = Thread32First(snapshot.Get(), &entry); more; more = Thread32Next(snapshot.Get(), &entry))
    count += entry.th32OwnerProcessID == GetCurrentProcessId();
  return count;
}

// A tree of sync folders as the client leaves them: roots of both types,
// a root inside a root with Done marks off, another user's root, plain
// folders, files at several depths, a placeholder. Relative paths.
std::vector<std::wstring> MakeTree(const std::wstring& top) {
  const std::string me = UserNameUtf8();
  const struct {
    const wchar_t* root;
    long long type, mode;
    std::string owner;
  } roots[] = {
      {L"RW", 2, 1, me}, {L"RO", 1, 1, me}, {L"RW\\inner", 2, 0, me}, {L"Theirs", 2, 1, "someone-else"}};
  for (const auto& r : roots) EXPECT_TRUE(MakeSyncRoot(top + L"\\" + r.root, Record(r.type, r.mode, r.owner)));
  const wchar_t* files[] = {L"RW\\a.txt",      L"RW\\sub\\b.txt",  L"RW\\a.qvph",         L"RW\\inner\\d.txt",
                            L"RO\\deep\\er\\c.txt", L"Theirs\\e.txt", L"Plain\\f.txt", L"Plain\\sub\\h.txt"};
  for (const wchar_t* file : files) EXPECT_TRUE(MakeFile(top + L"\\" + file));
  return {L"RW",      L"RW\\a.txt",      L"RW\\sub",       L"RW\\sub\\b.txt", L"RW\\a.qvph",
          L"RW\\inner", L"RW\\inner\\d.txt", L"RO",            L"RO\\deep",       L"RO\\deep\\er\\c.txt",
          L"Theirs",  L"Theirs\\e.txt",  L"Plain",         L"Plain\\f.txt",   L"Plain\\sub",
          L"Plain\\sub\\h.txt"};
}

class RemoteShare : public OverlayTest {
 protected:
  void SetUp() override {
    switch (share.Status()) {
      case TestShare::State::kServes: break;
      case TestShare::State::kUnavailable: GTEST_SKIP() << Utf8(share.Why());
      case TestShare::State::kBroken: FAIL() << Utf8(share.Why());
    }
    OverlayTest::SetUp();
    // The log off, so that the module's file calls are its calls to the
    // share; the switch is applied when the object count changes.
    ASSERT_TRUE(env.SetLog(false));
    module->Handler(kRWClsid).Reset();
    handlers[0] = rw.Get();
    handlers[1] = ro.Get();
    handlers[2] = done.Get();
  }

  void TearDown() override {
    share.AnswerAtOnce();
    OverlayTest::TearDown();
  }

  // The answers on the local disk: every handler on every item.
  std::map<std::wstring, std::vector<bool>> LocalAnswers(const std::vector<std::wstring>& items) {
    std::map<std::wstring, std::vector<bool>> answers;
    for (const std::wstring& item : items)
      for (IShellIconOverlayIdentifier* handler : handlers)
        answers[item].push_back(handler->IsMemberOf((share.Local() + L"\\" + item).c_str(), 0) == S_OK);
    return answers;
  }

  // One question on the share, with how long it took.
  bool Ask(int handler, const std::wstring& item, double* tookMs = nullptr) {
    const std::wstring path = share.Unc(share.Local() + L"\\" + item);
    const double start = NowMs();
    const HRESULT hr = handlers[handler]->IsMemberOf(path.c_str(), 0);
    if (tookMs != nullptr) *tookMs = NowMs() - start;
    EXPECT_TRUE(hr == S_OK || hr == S_FALSE) << std::hex << hr;
    return hr == S_OK;
  }

  TestShare share;
  IShellIconOverlayIdentifier* handlers[3] = {};
};

// A machine under load can make a healthy share's call outlast the bound:
// the "no" it then gets must be followed by a notice, and the question asked
// again must get the local answer. A wrong "yes" is never allowed.
TEST_F(RemoteShare, AHealthyShareGivesTheLocalAnswers) {
  const std::vector<std::wstring> items = MakeTree(share.Local());
  const auto local = LocalAnswers(items);
  ImportTrace trace(module->Handle(), false);
  ASSERT_TRUE(trace.Ok());
  int claims = 0;
  std::set<std::pair<int, std::wstring>> late;
  for (const std::wstring& item : items) {
    for (int h = 0; h < 3; ++h) {
      SCOPED_TRACE(Utf8(item) + " handler " + std::to_string(h));
      const bool claimed = Ask(h, item);
      EXPECT_FALSE(claimed && !local.at(item)[h]);
      if (!claimed && local.at(item)[h]) late.insert({h, item});
      claims += local.at(item)[h];
    }
  }
  EXPECT_GE(claims, 5) << "the tree has roots of both types and files with Done marks";
  std::map<std::wstring, std::wstring> itemOfPath;
  for (const std::wstring& item : items) itemOfPath[share.Unc(share.Local() + L"\\" + item)] = item;
  const double deadline = NowMs() + 120000;
  while (!late.empty() && NowMs() < deadline) {
    Sleep(50);
    for (const std::wstring& path : trace.TakeNotifiedPaths()) {
      auto found = itemOfPath.find(path);
      if (found == itemOfPath.end()) continue;
      for (int h = 0; h < 3; ++h)
        if (late.count({h, found->second}) && Ask(h, found->second)) late.erase({h, found->second});
    }
  }
  for (const auto& missing : late)
    ADD_FAILURE() << Utf8(missing.second) << " handler " << missing.first << ": no local answer, in time or after a notice";
}

// 200 items, asked by the three handlers from 4 threads, with the share dead
// before the first call.
TEST_F(RemoteShare, ADeadShareIsAnsweredWithinTheBoundAndLeftAlone) {
  constexpr int kItems = 200;
  constexpr int kThreads = 4;
  std::vector<std::wstring> items;
  for (int i = 0; i < kItems; ++i) {
    std::wstring item = L"d" + std::to_wstring(i % 10) + L"\\item" + std::to_wstring(i) + (i % 3 ? L".txt" : L"");
    if (i % 3) ASSERT_TRUE(MakeFile(share.Local() + L"\\" + item));
    else ASSERT_TRUE(MakeDirs(share.Local() + L"\\" + item));
    items.push_back(item);
  }
  ASSERT_TRUE(MakeSyncRoot(share.Local() + L"\\d0", Record(2, 1, UserNameUtf8())));
  const int threadsBefore = ThreadsOfThisProcess();
  const ShareCounts before = share.SettledCounts();
  ImportTrace trace(module->Handle(), false);
  ASSERT_TRUE(trace.Ok());
  ASSERT_TRUE(share.Kill());

  std::atomic<int> claims{0};
  std::vector<double> slowest(kThreads, 0);
  const double start = NowMs();
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = t; i < kItems; i += kThreads) {
        for (int h = 0; h < 3; ++h) {
          double took = 0;
          claims += Ask(h, items[size_t(i)], &took);
          slowest[size_t(t)] = std::max(slowest[size_t(t)], took);
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  const double elapsed = NowMs() - start;
  const int threadsDuring = ThreadsOfThisProcess();
  const ShareCounts counts = share.SettledCounts();
  const long moduleCalls = trace.Count(CallKind::kFile);

  EXPECT_EQ(claims, 0) << "a share that does not answer gets no overlay";
  for (int t = 0; t < kThreads; ++t) EXPECT_LE(slowest[size_t(t)], kBoundMs + kMarginMs) << "thread " << t;
  // The calls that reached the share before the first time-out are each
  // blocked in their first operation, no more than a share's bound of
  // them; after it, nothing went to the share (before the first probe,
  // which the run ends long before on any machine that is not stalled).
  ASSERT_LT(elapsed, kFirstProbeMs) << "the run took so long that the first probe may have been made";
  EXPECT_GE(moduleCalls, 1);
  EXPECT_LE(moduleCalls, kMaxRunningPerShare) << "the module's calls to the share";
  EXPECT_EQ(counts.total - before.total, counts.blocked)
      << "every operation that reached the share is still blocked in it";
  EXPECT_LE(counts.blocked, kMaxRunningPerShare);
  EXPECT_LE(threadsDuring - threadsBefore, kMaxWorkers) << "threads the module started";
  std::printf("dead share: %d calls from %d threads in %.0f ms; slowest %.0f ms; %ld calls of the module and %ld "
              "operations reached the share; %d threads more\n",
              kItems * 3, kThreads, elapsed, *std::max_element(slowest.begin(), slowest.end()), moduleCalls,
              counts.total - before.total, threadsDuring - threadsBefore);
}

// At 50 ms an operation no decision comes back within the bound: every
// overlay the tree has on a local disk reaches the shell late, announced
// with SHChangeNotify, and the shell's next question gets it at once.
TEST_F(RemoteShare, ASlowShareBringsEveryOverlayThroughTheNoticeAndTheNextQuestion) {
  MakeTree(share.Local());
  const std::vector<std::wstring> items = {L"RW", L"RW\\a.txt", L"RO", L"RW\\inner\\d.txt", L"Theirs", L"Plain\\f.txt"};
  const auto local = LocalAnswers(items);
  ASSERT_TRUE(share.Delay(50));
  {
    // The platform's own call on the share, not the module's: the cheapest
    // question a decision asks takes longer than the bound.
    const std::wstring missing = share.Root() + L"\\Plain\\.sync\\ID:_TYPE";
    const double start = NowMs();
    GetFileAttributesW(missing.c_str());
    ASSERT_GT(NowMs() - start, double(kBoundMs)) << "the share is not slow enough to show late answers";
  }
  ImportTrace trace(module->Handle(), false);
  ASSERT_TRUE(trace.Ok());

  // Explorer shows the folder: every handler, every item, once.
  std::map<std::pair<int, std::wstring>, bool> seen;
  std::set<std::pair<int, std::wstring>> inTime;
  for (const std::wstring& item : items) {
    for (int h = 0; h < 3; ++h) {
      double took = 0;
      const bool claimed = Ask(h, item, &took);
      EXPECT_LE(took, kBoundMs + kMarginMs);
      seen[{h, item}] = claimed;
      if (claimed) inTime.insert({h, item});
    }
  }
  // Then it asks again about each item it is told has changed.
  std::map<std::wstring, std::wstring> itemOfPath;
  for (const std::wstring& item : items) itemOfPath[share.Unc(share.Local() + L"\\" + item)] = item;
  auto missingOverlays = [&] {
    int missing = 0;
    for (const std::wstring& item : items)
      for (int h = 0; h < 3; ++h) missing += local.at(item)[h] && !seen[{h, item}];
    return missing;
  };
  std::set<std::wstring> notified;
  const double deadline = NowMs() + 120000;
  while (missingOverlays() > 0 && NowMs() < deadline) {
    Sleep(50);
    for (const std::wstring& path : trace.TakeNotifiedPaths()) {
      auto found = itemOfPath.find(path);
      ASSERT_NE(found, itemOfPath.end()) << "a notice about " << Utf8(path);
      notified.insert(found->second);
      for (int h = 0; h < 3; ++h) {
        double took = 0;
        const bool claimed = Ask(h, found->second, &took);
        EXPECT_LE(took, kBoundMs + kMarginMs);
        // A "yes" at 50 ms an operation, within the bound: from the kept answer.
        if (claimed) seen[{h, found->second}] = true;
        EXPECT_FALSE(claimed && !local.at(found->second)[h]) << Utf8(found->second) << " handler " << h;
      }
    }
  }
  for (const std::wstring& item : items) {
    for (int h = 0; h < 3; ++h) {
      SCOPED_TRACE(Utf8(item) + " handler " + std::to_string(h));
      const bool got = seen[std::make_pair(h, item)];
      EXPECT_EQ(got, local.at(item)[h]);
      if (local.at(item)[h] && !inTime.count(std::make_pair(h, item))) {
        EXPECT_TRUE(notified.count(item)) << "came without a notice";
      }
    }
  }
  EXPECT_TRUE(inTime.empty()) << "at 50 ms an operation nothing can come back in time";
}

// Kill the share, ask, bring it back: the answer that was under way comes
// at once, the questions asked while it was marked come after the next
// probe, each with a notice, and a new question is answered in time.
TEST_F(RemoteShare, ADeadShareThatComesBackGetsItsAnswersBack) {
  const std::string me = UserNameUtf8();
  for (const wchar_t* root : {L"A", L"B", L"C", L"D"}) ASSERT_TRUE(MakeSyncRoot(share.Local() + L"\\" + root, Record(2, 1, me)));
  const ShareCounts before = share.SettledCounts();
  ImportTrace trace(module->Handle(), false);
  ASSERT_TRUE(trace.Ok());
  ASSERT_TRUE(share.Kill());
  double took = 0;
  EXPECT_FALSE(Ask(0, L"A", &took));
  EXPECT_LE(took, kBoundMs + kMarginMs);
  const double marked = NowMs();
  EXPECT_FALSE(Ask(0, L"B"));
  EXPECT_FALSE(Ask(0, L"C"));
  const ShareCounts whileDead = share.SettledCounts();
  EXPECT_EQ(whileDead.total - before.total, whileDead.blocked) << "B and C were not asked of the share";
  EXPECT_EQ(trace.Count(CallKind::kFile), 1) << "A's first call, still blocked";

  ASSERT_TRUE(share.AnswerAtOnce());
  std::map<std::wstring, double> noticeAt;
  const double deadline = NowMs() + 30000;
  while (noticeAt.size() < 3 && NowMs() < deadline) {
    Sleep(20);
    for (const std::wstring& path : trace.TakeNotifiedPaths())
      if (!noticeAt.count(path)) noticeAt[path] = NowMs() - marked;
  }
  const std::wstring a = share.Unc(share.Local() + L"\\A"), b = share.Unc(share.Local() + L"\\B"),
                     c = share.Unc(share.Local() + L"\\C");
  ASSERT_TRUE(noticeAt.count(a) && noticeAt.count(b) && noticeAt.count(c)) << noticeAt.size() << " notices";
  EXPECT_LT(noticeAt[a], noticeAt[b]) << "the answer under way came first";
  EXPECT_GE(noticeAt[b], kFirstProbeMs - 100) << "the kept questions wait for the probe";
  EXPECT_GE(noticeAt[c], kFirstProbeMs - 100);
  for (const wchar_t* item : {L"A", L"B", L"C"}) EXPECT_TRUE(Ask(0, item)) << Utf8(item);
  EXPECT_TRUE(Ask(0, L"D", &took)) << "a new question, in time";
  EXPECT_LE(took, kBoundMs + kMarginMs);
  std::printf("notices after the time-out: A %.0f ms, B %.0f ms, C %.0f ms\n", noticeAt[a], noticeAt[b], noticeAt[c]);
}

// One line when the share stops answering and one when it answers again,
// however many items were asked in between.
TEST_F(RemoteShare, TheLogSaysItOncePerEpisode) {
  ASSERT_TRUE(env.SetLog(true));
  module->Handler(kRWClsid).Reset();  // the switch applies at the next change of the object count
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(MakeDirs(share.Local() + L"\\f" + std::to_wstring(i)));
  ASSERT_TRUE(share.Kill());
  for (int i = 0; i < 20; ++i)
    for (int h = 0; h < 3; ++h) EXPECT_FALSE(Ask(h, L"f" + std::to_wstring(i)));
  ASSERT_TRUE(share.AnswerAtOnce());
  Sleep(kFirstProbeMs + 200);
  EXPECT_FALSE(Ask(0, L"f0\\new")) << "asked once the probe is due: the probe goes out";
  const std::wstring stopped = L"share " + share.Root() + L" stopped answering";
  const std::wstring again = L"share " + share.Root() + L" answers again";
  int stoppedLines = 0, againLines = 0;
  for (int i = 0; i < 200 && againLines == 0; ++i) {
    Sleep(25);
    stoppedLines = againLines = 0;
    for (const std::wstring& message : env.LogMessages()) {
      stoppedLines += message.compare(0, stopped.size(), stopped) == 0;
      againLines += message.compare(0, again.size(), again) == 0;
    }
  }
  EXPECT_EQ(stoppedLines, 1);
  EXPECT_EQ(againLines, 1);
}

// What a support tool asks in its own process, after its own question on
// the share ran out of time: the share, since when, the next probe.
TEST(ShareStatusQuery, NamesTheShareWhenItStoppedAndTheNextProbe) {
  TestShare share;
  switch (share.Status()) {
    case TestShare::State::kServes: break;
    case TestShare::State::kUnavailable: GTEST_SKIP() << Utf8(share.Why());
    case TestShare::State::kBroken: FAIL() << Utf8(share.Why());
  }
  ASSERT_TRUE(MakeDirs(share.Local() + L"\\docs"));
  const std::wstring item = share.Unc(share.Local() + L"\\docs");
  const HandlerFacts& readWrite = FactsOf(OverlayHandler::kReadWrite);

  ShareStatus healthy = QueryShareStatus(item.c_str());
  EXPECT_TRUE(healthy.remote);
  EXPECT_EQ(healthy.share, share.Root());
  EXPECT_FALSE(healthy.unresponsive);
  EXPECT_FALSE(QueryShareStatus(L"C:\\Windows").remote);

  ASSERT_TRUE(share.Kill());
  const int64_t before = int64_t(time(nullptr));
  EXPECT_FALSE(ClaimsWithinBound(readWrite, item.c_str()));
  const ShareStatus dead = QueryShareStatus((item + L"\\deeper\\file.txt").c_str());
  EXPECT_TRUE(dead.remote);
  EXPECT_EQ(dead.share, share.Root());
  EXPECT_TRUE(dead.unresponsive);
  EXPECT_GE(dead.sinceUnixSeconds, before - 1);
  EXPECT_LE(dead.sinceUnixSeconds, int64_t(time(nullptr)) + 1);
  EXPECT_GE(dead.nextProbeUnixSeconds, dead.sinceUnixSeconds + 4);
  EXPECT_LE(dead.nextProbeUnixSeconds, dead.sinceUnixSeconds + 6);
  EXPECT_FALSE(dead.probeInFlight);

  // Back, and asked about another item once the probe is due (the first
  // one's late answer is kept): the probe goes out, and when it has
  // answered the share is no longer marked.
  ASSERT_TRUE(share.AnswerAtOnce());
  Sleep(kFirstProbeMs + 200);
  EXPECT_FALSE(ClaimsWithinBound(readWrite, (item + L"\\other").c_str())) << "still marked until the probe answers";
  ShareStatus back = QueryShareStatus(item.c_str());
  for (int i = 0; i < 200 && back.unresponsive; ++i) {
    Sleep(25);
    back = QueryShareStatus(item.c_str());
  }
  EXPECT_FALSE(back.unresponsive) << "probe in flight " << back.probeInFlight << ", next probe in "
                                  << back.nextProbeUnixSeconds - int64_t(time(nullptr)) << " s";
}

}  // namespace
}  // namespace ssio::test
