// The three handlers of the built module on a network share that answers,
// is slow or is dead (the test share of tests/support/TestShare.h, under
// Wine): the same answers as on a local disk, no call longer than the
// bound, nothing asked of a share that stopped answering, and the answers
// back once it answers again. What reaches the share is seen twice: the
// module's own calls through its import table (the round trips), and the
// operations the share counts (Wine's cost, tens per call).
#include <gtest/gtest.h>

#include <windows.h>
#include <tlhelp32.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "overlay/OverlayFixture.h"
#include "server/RemoteQueries.h"
#include "support/PlantedLink.h"
#include "support/ImportTrace.h"
#include "support/NowMs.h"
#include "support/TestShare.h"

namespace ssio::test {
namespace {

// The module's bound, and what scheduling on a loaded machine may add to it.
constexpr DWORD kBoundMs = 250;
constexpr DWORD kMarginMs = 1000;
// The module's own limits: threads in all, calls at once on a share.
constexpr int kMaxThreads = 24;
constexpr long kMaxRunningPerShare = 3;
// How long a test waits for what must come by itself.
constexpr DWORD kPatienceMs = 30000;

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

// The module's file calls that name a path on the share (closing a
// handle, a thread's say, reaches no share).
long CallsTo(const ImportTrace& trace, const std::wstring& root) {
  long count = 0;
  for (const TracedCall& call : trace.FileCalls())
    count += CompareStringOrdinal(call.path.c_str(), int(std::min(call.path.size(), root.size())), root.c_str(),
                                  int(root.size()), TRUE) == CSTR_EQUAL;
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

// The module's three handlers over test shares that all serve (skipped
// where this machine cannot mount one), with the log off, so that the
// module's file calls are its calls to the shares; each share answers at
// once again when a test ends.
class OnTestShares : public OverlayTest {
 protected:
  virtual std::vector<TestShare*> Shares() = 0;

  void SetUp() override {
    for (TestShare* share : Shares()) {
      switch (share->Status()) {
        case TestShare::State::kServes: break;
        case TestShare::State::kUnavailable: GTEST_SKIP() << Utf8(share->Why());
        case TestShare::State::kBroken: FAIL() << Utf8(share->Why());
      }
    }
    OverlayTest::SetUp();
    // The log switch is applied when the object count changes.
    ASSERT_TRUE(env.SetLog(false));
    module->Handler(kRWClsid).Reset();
    handlers[0] = rw.Get();
    handlers[1] = ro.Get();
    handlers[2] = done.Get();
  }

  void TearDown() override {
    for (TestShare* share : Shares()) share->AnswerAtOnce();
    OverlayTest::TearDown();
  }

  IShellIconOverlayIdentifier* handlers[3] = {};
};

class RemoteShare : public OnTestShares {
 protected:
  std::vector<TestShare*> Shares() override { return {&share}; }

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
    trace.WaitForNotice(1000);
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
  ImportTrace trace(module->Handle(), true);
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
  const long moduleCalls = CallsTo(trace, share.Root());

  EXPECT_EQ(claims, 0) << "a share that does not answer gets no overlay";
  for (int t = 0; t < kThreads; ++t) EXPECT_LE(slowest[size_t(t)], kBoundMs + kMarginMs) << "thread " << t;
  // The calls that reached the share before the first time-out are each
  // blocked in their first operation, no more than a share's bound of
  // them, and the probe of its root beside them; after it, nothing went to
  // the share.
  EXPECT_GE(moduleCalls, 1);
  EXPECT_LE(moduleCalls, kMaxRunningPerShare + 1) << "the module's calls to the share";
  EXPECT_EQ(counts.total - before.total, counts.blocked)
      << "every operation that reached the share is still blocked in it";
  EXPECT_LE(counts.blocked, kMaxRunningPerShare + 1);
  EXPECT_LE(threadsDuring - threadsBefore, kMaxThreads) << "threads the module started";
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
    trace.WaitForNotice(1000);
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

// Kill the share, ask, bring it back: the answer that was under way and the
// questions asked while it was marked come as soon as it answers (the
// probe of its root was under way too), each with a notice, and a new
// question is answered in time.
TEST_F(RemoteShare, ADeadShareThatComesBackGetsItsAnswersBack) {
  const std::string me = UserNameUtf8();
  for (const wchar_t* root : {L"A", L"B", L"C", L"D"}) ASSERT_TRUE(MakeSyncRoot(share.Local() + L"\\" + root, Record(2, 1, me)));
  const ShareCounts before = share.SettledCounts();
  ImportTrace trace(module->Handle(), true);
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
  EXPECT_EQ(CallsTo(trace, share.Root()), 2) << "A's first call and the probe of the root, still blocked";

  ASSERT_TRUE(share.AnswerAtOnce());
  std::map<std::wstring, double> noticeAt;
  const double deadline = NowMs() + 30000;
  while (noticeAt.size() < 3 && NowMs() < deadline) {
    trace.WaitForNotice(1000);
    for (const std::wstring& path : trace.TakeNotifiedPaths())
      if (!noticeAt.count(path)) noticeAt[path] = NowMs() - marked;
  }
  const std::wstring a = share.Unc(share.Local() + L"\\A"), b = share.Unc(share.Local() + L"\\B"),
                     c = share.Unc(share.Local() + L"\\C");
  ASSERT_TRUE(noticeAt.count(a) && noticeAt.count(b) && noticeAt.count(c)) << noticeAt.size() << " notices";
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
  const std::wstring stopped = L"share " + share.Root() + L" stopped answering";
  const std::wstring again = L"share " + share.Root() + L" answers again";
  int stoppedLines = 0, againLines = 0;
  for (const double deadline = NowMs() + kPatienceMs; againLines == 0 && NowMs() < deadline;) {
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
  EXPECT_GE(dead.nextProbeUnixSeconds, dead.sinceUnixSeconds) << "the root is asked at once";
  EXPECT_LE(dead.nextProbeUnixSeconds, int64_t(time(nullptr)) + 1);
  EXPECT_FALSE(ClaimsWithinBound(readWrite, (item + L"\\other").c_str())) << "marked: answered at once";
  EXPECT_TRUE(QueryShareStatus(item.c_str()).probeInFlight) << "the probe went out with that question";

  // Back: the probe under way answers, and the share is no longer marked.
  ASSERT_TRUE(share.AnswerAtOnce());
  ShareStatus back = QueryShareStatus(item.c_str());
  for (const double deadline = NowMs() + kPatienceMs; back.unresponsive && NowMs() < deadline;) {
    Sleep(25);
    back = QueryShareStatus(item.c_str());
  }
  EXPECT_FALSE(back.unresponsive) << "probe in flight " << back.probeInFlight << ", next probe in "
                                  << back.nextProbeUnixSeconds - int64_t(time(nullptr)) << " s";
}

// Several shares at once, as an office desktop has them: each a share of
// its own on the test share's server.
class SeveralShares : public OnTestShares {
 protected:
  static constexpr int kShares = 5;

  std::vector<TestShare*> Shares() override {
    std::vector<TestShare*> all;
    for (TestShare& share : shares) all.push_back(&share);
    return all;
  }

  bool AskPath(int handler, const std::wstring& path, double* tookMs = nullptr, DWORD attributes = 0) {
    const double start = NowMs();
    const HRESULT hr = handlers[handler]->IsMemberOf(path.c_str(), attributes);
    if (tookMs != nullptr) *tookMs = std::max(*tookMs, NowMs() - start);
    EXPECT_TRUE(hr == S_OK || hr == S_FALSE) << std::hex << hr;
    return hr == S_OK;
  }

  // One question on a dead share's item answered within the bound, never
  // waited on. A call that waits is let go (the share answers) so that its
  // thread ends, and the share dies again.
  void ExpectBounded(TestShare& dead, int handler, const std::wstring& path, DWORD attributes) {
    SCOPED_TRACE(Utf8(path));
    std::atomic<bool> answered{false};
    std::thread asker([&] {
      AskPath(handler, path, nullptr, attributes);
      answered = true;
    });
    const double deadline = NowMs() + kBoundMs + kMarginMs;
    while (!answered && NowMs() < deadline) Sleep(5);
    const bool inTime = answered.load();
    if (!inTime) dead.AnswerAtOnce();
    asker.join();
    if (!inTime) dead.Kill();
    EXPECT_TRUE(inTime) << "waited on the dead share";
  }

  // Explorer's way: every handler on every item, then again on each item
  // it is told about, until every overlay the local disk shows is there
  // (or the patience runs out). False at once for a wrong "yes".
  struct Pass {
    int wrongYes = 0;
    int missing = 0;
    double slowestMs = 0;
    double lastOverlayMs = 0;
    int notices = 0;
  };
  Pass ShowUntilRight(ImportTrace& trace, const std::map<std::wstring, std::vector<bool>>& local, DWORD patienceMs) {
    Pass pass;
    const double start = NowMs();
    std::set<std::pair<int, std::wstring>> late;
    for (const auto& item : local) {
      for (int h = 0; h < 3; ++h) {
        const bool claimed = AskPath(h, item.first, &pass.slowestMs);
        pass.wrongYes += claimed && !item.second[size_t(h)];
        if (!claimed && item.second[size_t(h)]) late.insert({h, item.first});
      }
    }
    const double deadline = NowMs() + patienceMs;
    while (!late.empty() && NowMs() < deadline) {
      trace.WaitForNotice(1000);
      for (const std::wstring& path : trace.TakeNotifiedPaths()) {
        pass.notices++;
        auto found = local.find(path);
        if (found == local.end()) continue;
        for (int h = 0; h < 3; ++h) {
          const bool claimed = AskPath(h, path, &pass.slowestMs);
          pass.wrongYes += claimed && !found->second[size_t(h)];
          if (claimed && late.erase({h, path})) pass.lastOverlayMs = NowMs() - start;
        }
      }
    }
    pass.missing = int(late.size());
    return pass;
  }

  // The local answers of every item of a tree made on share, by its UNC path.
  void AddTree(const TestShare& share, const std::wstring& under, std::map<std::wstring, std::vector<bool>>& local) {
    const std::wstring top = share.Local() + under;
    for (const std::wstring& item : MakeTree(top)) {
      std::vector<bool>& answers = local[share.Unc(top + L"\\" + item)];
      for (IShellIconOverlayIdentifier* handler : handlers)
        answers.push_back(handler->IsMemberOf((top + L"\\" + item).c_str(), 0) == S_OK);
    }
  }

  TestShare shares[kShares];
};

// Three dead shares, each asked by four threads at once so that three
// calls hang on each (nine in all, more than the module runs within the
// bound at once), then two healthy shares shown as Explorer shows them:
// every overlay of theirs comes, directly or through a notice.
TEST_F(SeveralShares, ThreeDeadSharesNeverStarveTwoHealthyOnes) {
  std::map<std::wstring, std::vector<bool>> local;
  AddTree(shares[3], L"", local);
  AddTree(shares[4], L"", local);
  for (int s = 0; s < 3; ++s)
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(MakeSyncRoot(shares[s].Local() + L"\\r" + std::to_wstring(i), Record(2, 1, UserNameUtf8())));
  ImportTrace trace(module->Handle(), false);
  ASSERT_TRUE(trace.Ok());
  for (int s = 0; s < 3; ++s) ASSERT_TRUE(shares[s].Kill());
  double slowestDead = 0;
  for (int s = 0; s < 3; ++s) {
    std::vector<std::thread> askers;
    std::vector<double> took(4, 0);
    for (int i = 0; i < 4; ++i)
      askers.emplace_back([&, i] { EXPECT_FALSE(AskPath(0, shares[s].Root() + L"\\r" + std::to_wstring(i), &took[size_t(i)])); });
    for (std::thread& asker : askers) asker.join();
    for (double t : took) slowestDead = std::max(slowestDead, t);
  }
  EXPECT_LE(slowestDead, kBoundMs + kMarginMs);
  const Pass pass = ShowUntilRight(trace, local, kPatienceMs);
  EXPECT_EQ(pass.wrongYes, 0);
  EXPECT_EQ(pass.missing, 0) << "overlays of the healthy shares that never came";
  EXPECT_LE(pass.slowestMs, kBoundMs + kMarginMs);
  std::printf("3 dead + 2 healthy shares: %zu healthy items right, %d of their overlays missing, slowest call %.0f ms, "
              "last overlay after %.0f ms, %d notices\n",
              local.size(), pass.missing, pass.slowestMs, pass.lastOverlayMs, pass.notices);
}

// One folder of a share that answers hangs: three calls into it hang, and
// everything else on that share is still answered right, pass after pass.
TEST_F(SeveralShares, AHungFolderMakesOnlyItselfWait) {
  TestShare& share = shares[0];
  std::map<std::wstring, std::vector<bool>> local;
  AddTree(share, L"\\live", local);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(MakeSyncRoot(share.Local() + L"\\off\\r" + std::to_wstring(i), Record(2, 1, UserNameUtf8())));
  ImportTrace trace(module->Handle(), false);
  ASSERT_TRUE(trace.Ok());
  ASSERT_TRUE(share.Hang(L"off"));
  {
    std::vector<std::thread> askers;
    for (int i = 0; i < 3; ++i)
      askers.emplace_back([&, i] { EXPECT_FALSE(AskPath(0, share.Root() + L"\\off\\r" + std::to_wstring(i))); });
    for (std::thread& asker : askers) asker.join();
  }
  Pass last;
  for (int round = 0; round < 6; ++round) {
    last = ShowUntilRight(trace, local, round == 0 ? kPatienceMs : 2000);
    EXPECT_EQ(last.wrongYes, 0) << "pass " << round;
    EXPECT_LE(last.slowestMs, kBoundMs + kMarginMs) << "pass " << round;
  }
  EXPECT_EQ(last.missing, 0) << "overlays elsewhere on the share, on the last of six passes";
  std::printf("hung folder on a live share: %zu items elsewhere, %d overlays missing on the last pass, slowest call "
              "%.0f ms\n",
              local.size(), last.missing, last.slowestMs);
}

// The forms of a path that reach a dead share, and a local link to it, are
// each answered within the bound (a "no"), never waited on.
TEST_F(SeveralShares, EveryPathFormAndALinkToADeadShareIsBounded) {
  TestShare& share = shares[0];
  ASSERT_TRUE(MakeSyncRoot(share.Local() + L"\\root", Record(2, 1, UserNameUtf8())));
  const std::wstring root = share.Root() + L"\\root";
  std::wstring slashed = root;
  for (wchar_t& c : slashed)
    if (c == L'\\') c = L'/';
  const std::wstring link = At(L"lnk");
  std::wstring why;
  const bool linked = PlantLink(link, share.Root(), true, why);
  const DWORD linkAttributes = linked ? GetFileAttributesW(link.c_str()) : INVALID_FILE_ATTRIBUTES;
  ASSERT_TRUE(AskPath(0, root)) << "the share answers before it dies";
  const std::vector<std::pair<std::wstring, DWORD>> forms = {
      {slashed, 0},
      {L"\\\\?\\UNC" + root.substr(1), 0},
      {L"\\??\\UNC" + root.substr(1), 0},
      {L"\\\\?\\GLOBALROOT\\??\\UNC" + root.substr(1), 0},
      {L"//?/UNC/" + slashed.substr(2), 0},
  };
  ASSERT_TRUE(share.Kill());
  auto bounded = [&](const std::wstring& path, DWORD attributes) { ExpectBounded(share, 0, path, attributes); };
  for (const auto& form : forms) bounded(form.first, form.second);
  if (linked) {
    EXPECT_NE(linkAttributes & FILE_ATTRIBUTE_REPARSE_POINT, 0u);
    bounded(link, linkAttributes);
    // Removing the link looks its name up, which Wine follows: the share
    // answers first.
    share.AnswerAtOnce();
    RemoveLink(link);
  } else {
    std::printf("no link: %s\n", Utf8(why).c_str());
  }
}

// A local folder that links to a share, once Explorer has shown it, bounds
// what Explorer shows inside it: the sync root below the link and a Done
// item below that are answered within the bound when the share dies.
TEST_F(SeveralShares, ItemsBelowAShownLinkToADeadShareAreBounded) {
  TestShare& share = shares[0];
  ASSERT_TRUE(MakeSyncRoot(share.Local() + L"\\root", Record(2, 1, UserNameUtf8())));
  ASSERT_TRUE(MakeFile(share.Local() + L"\\root\\f.txt"));
  const std::wstring link = At(L"loc\\lnk");
  ASSERT_TRUE(MakeDirs(At(L"loc")));
  std::wstring why;
  if (!PlantLink(link, share.Root(), true, why)) GTEST_SKIP() << Utf8(why);
  const DWORD attributes = GetFileAttributesW(link.c_str());
  ASSERT_NE(attributes & FILE_ATTRIBUTE_REPARSE_POINT, 0u);
  // Shown as Explorer shows it: the link, then what lies in it.
  for (int h = 0; h < 3; ++h) AskPath(h, link, nullptr, attributes);
  AskPath(0, link + L"\\root", nullptr, FILE_ATTRIBUTE_DIRECTORY);
  ASSERT_TRUE(share.Kill());
  ExpectBounded(share, 0, link + L"\\root", FILE_ATTRIBUTE_DIRECTORY);
  ExpectBounded(share, 1, link + L"\\root", FILE_ATTRIBUTE_DIRECTORY);
  ExpectBounded(share, 2, link + L"\\root\\f.txt", FILE_ATTRIBUTE_ARCHIVE);
  ExpectBounded(share, 2, link + L"\\root\\other.txt", INVALID_FILE_ATTRIBUTES);
  share.AnswerAtOnce();
  RemoveLink(link);
}

// A link on a stick to a share: showing the stick's folder (the link with
// the attributes Explorer hands over) makes no operation reach the share.
// The drive is the fixture's removable X:, if this Wine reports it so.
TEST_F(SeveralShares, ALinkOnARemovableDriveIsNotFollowedWhenShown) {
  TestShare& share = shares[0];
  const char* drive = std::getenv("SSIO_TEST_REMOVABLE_DRIVE");
  if (drive == nullptr) GTEST_SKIP() << "the fixture names no removable drive";
  const std::wstring letter(drive, drive + std::strlen(drive));
  const UINT type = GetDriveTypeW((letter + L"\\").c_str());
  if (type != DRIVE_REMOVABLE && type != DRIVE_CDROM)
    GTEST_SKIP() << "this Wine does not report " << drive << " as removable (GetDriveTypeW says " << type << ")";
  ASSERT_TRUE(MakeSyncRoot(share.Local() + L"\\root", Record(2, 1, UserNameUtf8())));
  const std::wstring link = letter + L"\\ssio-stick-link";
  std::wstring why;
  RemoveLink(link);
  if (!PlantLink(link, share.Root(), true, why)) GTEST_SKIP() << Utf8(why);
  const ShareCounts before = share.SettledCounts();
  ASSERT_GE(before.total, 0);
  for (int h = 0; h < 3; ++h) {
    EXPECT_FALSE(AskPath(h, link, nullptr, FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) << "handler " << h;
  }
  const ShareCounts after = share.SettledCounts(300);
  EXPECT_EQ(after.total, before.total) << "operations that reached the share";
  // Opened by the user, what lies in it is asked, within the bound.
  double took = 0;
  AskPath(0, link + L"\\root", &took, FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_LE(took, kBoundMs + kMarginMs);
  RemoveLink(link);
}

}  // namespace
}  // namespace ssio::test
