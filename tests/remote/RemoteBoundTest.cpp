// The bound's rules on a clock the test moves and a decision that blocks on
// an event for the items of a dead share or a hung folder: a dead share
// never starves a healthy one, the probe has a slot of its own and asks the
// root, kept questions are bounded per share, a question queued past its
// deadline is answered later with a notice, a slow share's answers stay,
// workers end when idle, and the last object's release races a question.
// Real threads and real waits, in milliseconds: nothing here sleeps for the
// bound itself.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cwchar>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "remote/RemoteBound.h"
#include "win/UniqueHandle.h"

namespace ssio::test {
namespace {

constexpr DWORD kRealPatienceMs = 20000;

class FakeClock final : public RemoteClock {
 public:
  uint64_t NowMs() override { return m_now.load(); }
  // Sleepers look again every real millisecond: the test moves the time.
  DWORD RealWaitMs(uint64_t untilMs, uint64_t nowMs) override { return untilMs <= nowMs ? 0 : 1; }
  void Advance(uint64_t ms) { m_now += ms; }

 private:
  std::atomic<uint64_t> m_now{1000000};
};

// Decides from the path: "yes" in the last component claims. Paths under a
// blocked prefix wait on the gate (a dead share, a hung folder); paths
// under a slow prefix take slowMs of the fake clock.
class FakeHost final : public RemoteHost {
 public:
  explicit FakeHost(FakeClock& clock) : m_clock(clock), m_gate(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
  ~FakeHost() { Open(); }

  bool Decide(const HandlerFacts&, const wchar_t* path) override {
    Enter(path, false);
    const bool claimed = std::wstring(path).find(L"yes") != std::wstring::npos;
    return claimed;
  }
  bool ShareAnswers(const wchar_t* root) override {
    Enter(root, true);
    return true;
  }
  void Notify(const wchar_t* path) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_notices.push_back(path);
  }
  bool Hosted() override { return hosted.load(); }
  HMODULE Module() override { return nullptr; }

  void Block(const std::wstring& prefix) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_blocked.insert(prefix);
  }
  void Slow(const std::wstring& prefix, uint64_t ms) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_slow[prefix] = ms;
  }
  void BlockExactly(const std::wstring& path) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_blockedExactly.insert(path);
  }
  // Every blocked call returns, and slow ones end at once.
  void Open() {
    m_open = true;
    SetEvent(m_gate.Get());
  }

  std::vector<std::wstring> TakeNotices() {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::wstring> notices;
    notices.swap(m_notices);
    return notices;
  }
  std::vector<std::wstring> Probes() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_probes;
  }
  int Calls(const std::wstring& prefix) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_calls[prefix];
  }
  int MostAtOnce(const std::wstring& prefix) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_most[prefix];
  }

  std::atomic<bool> hosted{true};

 private:
  static bool Under(const std::wstring& path, const std::wstring& prefix) { return path.compare(0, prefix.size(), prefix) == 0; }

  void Enter(const wchar_t* text, bool probe) {
    const std::wstring path = text;
    bool blocked = false;
    uint64_t slowMs = 0;
    std::wstring share = path.substr(0, path.find(L'\\', path.find(L'\\', 2) + 1));
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      if (probe) m_probes.push_back(path);
      for (const std::wstring& prefix : m_blocked) blocked |= Under(path, prefix);
      blocked |= m_blockedExactly.count(path) > 0;
      for (const auto& slow : m_slow)
        if (Under(path, slow.first)) slowMs = slow.second;
      if (!probe) {
        m_calls[share]++;
        m_most[share] = std::max(m_most[share], ++m_now[share]);
      }
    }
    if (blocked) WaitForSingleObject(m_gate.Get(), INFINITE);
    const uint64_t end = m_clock.NowMs() + slowMs;
    while (m_clock.NowMs() < end && !m_open) Sleep(1);
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!probe) m_now[share]--;
  }

  FakeClock& m_clock;
  UniqueHandle m_gate;
  std::mutex m_mutex;
  std::set<std::wstring> m_blocked, m_blockedExactly;
  std::atomic<bool> m_open{false};
  std::map<std::wstring, uint64_t> m_slow;
  std::vector<std::wstring> m_notices;
  std::vector<std::wstring> m_probes;
  std::map<std::wstring, int> m_calls, m_now, m_most;
};

ShareName NameOf(const std::wstring& path) {
  ShareName name = {};
  EXPECT_TRUE(PathShareOf(path.c_str(), name)) << std::string(path.begin(), path.end());
  return name;
}

const HandlerFacts& kDone = FactsOf(OverlayHandler::kDone);

class Bound : public ::testing::Test {
 protected:
  void TearDown() override {
    host.Open();
    host.hosted = false;
    bound.Retire();
    EXPECT_TRUE(bound.WaitForWorkers(kRealPatienceMs)) << "a worker did not end";
  }

  // One question on a thread of its own while this one moves the clock:
  // the answer and how long it took by the clock.
  // The fake clock runs while the asker's thread does, so a loaded machine
  // makes every call look slower: "answered without waiting" is told apart
  // from a wait on the share by the bound, which a wait always reaches.
  bool Ask(const std::wstring& path, uint64_t* tookMs = nullptr) {
    std::atomic<bool> done{false};
    bool claimed = false;
    const uint64_t start = clock.NowMs();
    std::thread asker([&] {
      claimed = bound.Ask(kDone, path.c_str(), NameOf(path));
      done = true;
    });
    const uint64_t realEnd = GetTickCount64() + kRealPatienceMs;
    while (!done && GetTickCount64() < realEnd) {
      Sleep(1);
      if (!done) clock.Advance(5);
    }
    asker.join();
    if (tookMs != nullptr) *tookMs = clock.NowMs() - start;
    return claimed;
  }

  // Many at once, from one thread each; the clock moves once `running`
  // of them are on workers (or all are answered).
  void AskAll(const std::vector<std::wstring>& paths, std::vector<bool>* answers = nullptr, int running = 0) {
    std::atomic<int> left{int(paths.size())};
    std::vector<char> got(paths.size());
    std::vector<std::thread> askers;
    for (size_t i = 0; i < paths.size(); ++i) {
      askers.emplace_back([&, i] {
        got[i] = bound.Ask(kDone, paths[i].c_str(), NameOf(paths[i]));
        left--;
      });
    }
    const uint64_t runningBy = GetTickCount64() + kRealPatienceMs;
    while (left > 0 && bound.Snapshot().running < running && GetTickCount64() < runningBy) Sleep(1);
    const uint64_t realEnd = GetTickCount64() + kRealPatienceMs;
    while (left > 0 && GetTickCount64() < realEnd) {
      Sleep(1);
      clock.Advance(5);
    }
    for (std::thread& asker : askers) asker.join();
    if (answers != nullptr) answers->assign(got.begin(), got.end());
  }

  // Moves the clock until pred holds (or the real patience runs out).
  bool Until(const std::function<bool()>& pred, uint64_t stepMs = 5) {
    const uint64_t realEnd = GetTickCount64() + kRealPatienceMs;
    while (!pred()) {
      if (GetTickCount64() >= realEnd) return false;
      Sleep(1);
      clock.Advance(stepMs);
      bound.Wake();
    }
    return true;
  }

  FakeClock clock;
  FakeHost host{clock};
  RemoteLimits limits;
  RemoteBound bound{host, clock, limits};
};

// Three dead shares, each asked four items at once: three calls each reach
// the share and hang, and the share is marked. Every item of two healthy
// shares is answered right and in time all the same.
TEST_F(Bound, DeadSharesNeverStarveAHealthyOne) {
  // One share after the other, so that each gets its three calls on
  // workers before its callers give up: nine hung calls, more than the
  // workers that may run in time at once.
  std::vector<std::wstring> dead;
  for (int s = 1; s <= 3; ++s) {
    host.Block(L"\\\\dead" + std::to_wstring(s));
    std::vector<std::wstring> items;
    for (int i = 0; i < 4; ++i) items.push_back(L"\\\\dead" + std::to_wstring(s) + L"\\s\\yes" + std::to_wstring(i));
    std::vector<bool> answers;
    AskAll(items, &answers, bound.Snapshot().running + kMaxRunningPerShare);
    EXPECT_EQ(std::count(answers.begin(), answers.end(), true), 0);
    dead.insert(dead.end(), items.begin(), items.end());
  }
  for (int s = 1; s <= 3; ++s) {
    const std::wstring share = L"\\\\dead" + std::to_wstring(s) + L"\\s";
    EXPECT_EQ(host.MostAtOnce(share), kMaxRunningPerShare) << "the cap of one share";
    EXPECT_EQ(host.Calls(share), kMaxRunningPerShare) << "the fourth was not sent";
  }
  EXPECT_GT(bound.Snapshot().threads, kMaxWorkers) << "the hung ones do not count against the healthy";
  for (int s = 1; s <= 3; ++s) {
    for (int i = 0; i < 4; ++i) {
      uint64_t took = 0;
      EXPECT_FALSE(Ask(L"\\\\dead" + std::to_wstring(s) + L"\\s\\yes-more" + std::to_wstring(i), &took));
      EXPECT_LT(took, kRemoteWaitMs) << "a marked share is answered at once";
    }
  }
  for (const wchar_t* healthy : {L"\\\\ok1\\s\\", L"\\\\ok2\\s\\"}) {
    for (int i = 0; i < 20; ++i) {
      const std::wstring item = healthy + std::wstring(i % 2 ? L"yes" : L"no") + std::to_wstring(i);
      uint64_t took = 0;
      EXPECT_EQ(Ask(item, &took), i % 2 == 1) << std::string(item.begin(), item.end());
      EXPECT_LT(took, kRemoteWaitMs);
    }
  }
  EXPECT_LE(bound.Snapshot().threads, kMaxThreads);
  // Back: every kept yes comes with a notice.
  host.Open();
  std::set<std::wstring> noticed;
  EXPECT_TRUE(Until([&] {
    for (const std::wstring& path : host.TakeNotices()) noticed.insert(path);
    for (const std::wstring& item : dead)
      if (!noticed.count(item)) return false;
    return true;
  }));
  for (const std::wstring& item : dead) EXPECT_TRUE(noticed.count(item)) << std::string(item.begin(), item.end());
}

// Three calls hang in one folder: the share is marked, its probe runs in
// a slot of its own and asks the root, which answers; from then on the
// rest of the share is answered in time, and only that folder waits.
TEST_F(Bound, AHungFolderHoldsBackOnlyItself) {
  host.Block(L"\\\\srv\\s\\hung");
  AskAll({L"\\\\srv\\s\\hung\\yes1", L"\\\\srv\\s\\hung\\yes2", L"\\\\srv\\s\\hung\\yes3"}, nullptr, 3);
  // Marked: the next question is answered at once, and its caller starts
  // the probe's worker (the callers that ran out of time start nothing).
  uint64_t marked = 0;
  EXPECT_FALSE(Ask(L"\\\\srv\\s\\other\\yes-while-marked", &marked));
  EXPECT_LT(marked, kRemoteWaitMs) << "a marked share is answered at once, not after a wait";
  EXPECT_TRUE(Until([&] { return !host.Probes().empty() && bound.Status(NameOf(L"\\\\srv\\s"), 0).unresponsive == false; }));
  const std::vector<std::wstring> probes = host.Probes();
  ASSERT_FALSE(probes.empty());
  EXPECT_EQ(probes[0], L"\\\\srv\\s\\") << "the probe asks the share's root";
  for (int i = 0; i < 10; ++i) {
    uint64_t took = 0;
    EXPECT_TRUE(Ask(L"\\\\srv\\s\\other\\yes" + std::to_wstring(i), &took)) << i;
    EXPECT_LT(took, kRemoteWaitMs);
  }
  uint64_t took = 0;
  EXPECT_FALSE(Ask(L"\\\\srv\\s\\hung\\yes4", &took)) << "held back";
  EXPECT_LT(took, kRemoteWaitMs);
  EXPECT_EQ(host.Calls(L"\\\\srv\\s"), 3 + 1 + 10) << "nothing more went into the hung folder";
  host.Open();
  std::set<std::wstring> noticed;
  EXPECT_TRUE(Until([&] {
    for (const std::wstring& path : host.TakeNotices()) noticed.insert(path);
    return noticed.count(L"\\\\srv\\s\\hung\\yes4") > 0;
  }));
  EXPECT_TRUE(Ask(L"\\\\srv\\s\\hung\\yes4")) << "the notice's question gets the answer";
}

// A question still queued at its deadline (the share's calls are all
// taken) is answered "no", says nothing against the share, and comes back
// with a notice.
TEST_F(Bound, AQuestionQueuedPastItsDeadlineIsAnsweredLater) {
  host.Block(L"\\\\srv\\s\\slow");
  host.BlockExactly(L"\\\\srv\\s\\");  // and the root: the share stays marked until the gate opens
  std::vector<std::wstring> items = {L"\\\\srv\\s\\slow\\a", L"\\\\srv\\s\\slow\\b", L"\\\\srv\\s\\slow\\c",
                                     L"\\\\srv\\s\\queued-yes"};
  // The three slow ones on workers first, then the fourth behind them.
  std::vector<char> answers(items.size(), 1);
  std::atomic<int> left{int(items.size())};
  std::vector<std::thread> askers;
  auto ask = [&](size_t i) {
    askers.emplace_back([&, i] {
      answers[i] = bound.Ask(kDone, items[i].c_str(), NameOf(items[i]));
      left--;
    });
  };
  for (size_t i = 0; i < 3; ++i) ask(i);
  const uint64_t realEnd = GetTickCount64() + kRealPatienceMs;
  while (bound.Snapshot().running < 3 && GetTickCount64() < realEnd) Sleep(1);
  ask(3);
  while (bound.Snapshot().questions < 4 && GetTickCount64() < realEnd) Sleep(1);
  while (left > 0 && GetTickCount64() < realEnd) {
    Sleep(1);
    clock.Advance(5);
  }
  for (std::thread& asker : askers) asker.join();
  EXPECT_FALSE(answers[3]) << "no worker could take it in time";
  EXPECT_EQ(host.Calls(L"\\\\srv\\s"), 3);
  EXPECT_EQ(bound.Snapshot().kept, 1u) << "kept, not dropped";
  host.Open();
  EXPECT_TRUE(Until([&] {
    for (const std::wstring& path : host.TakeNotices())
      if (path == items[3]) return true;
    return false;
  }));
  EXPECT_TRUE(Ask(items[3]));
}

// Kept questions are bounded per share; every share keeps a few even when
// the table is full, so a full table on one share never leaves another
// share's items without a notice.
TEST(BoundTable, KeptQuestionsAreBoundedPerShareAndInAll) {
  FakeClock clock;
  FakeHost host(clock);
  RemoteLimits limits;
  limits.keptPerShare = 20;
  limits.keptTotal = 30;
  limits.reservedPerShare = 4;
  RemoteBound bound(host, clock, limits);
  host.Block(L"\\\\dead");
  auto ask = [&](const std::wstring& path) {
    std::atomic<bool> done{false};
    std::thread asker([&] {
      bound.Ask(kDone, path.c_str(), NameOf(path));
      done = true;
    });
    while (!done) {
      Sleep(1);
      clock.Advance(5);
    }
    asker.join();
  };
  for (int i = 0; i < 100; ++i) ask(L"\\\\dead\\a\\yes" + std::to_wstring(i));
  const size_t onA = bound.Snapshot().questions;
  EXPECT_LE(onA, 20u + 1) << "the share's bound, and its probe";
  for (int i = 0; i < 100; ++i) ask(L"\\\\dead\\b\\yes" + std::to_wstring(i));
  EXPECT_LE(bound.Snapshot().questions, 30u + 2 + 4);
  for (int i = 0; i < 10; ++i) ask(L"\\\\dead\\c\\yes" + std::to_wstring(i));
  host.Open();
  std::set<std::wstring> noticed;
  const uint64_t realEnd = GetTickCount64() + kRealPatienceMs;
  while (GetTickCount64() < realEnd) {
    Sleep(1);
    clock.Advance(5);
    for (const std::wstring& path : host.TakeNotices())
      if (path.compare(0, 8, L"\\\\dead\\c") == 0) noticed.insert(path);
    if (noticed.size() >= 3) break;
  }
  // Its first question, on a worker, and two kept beside its probe.
  EXPECT_GE(noticed.size(), 3u) << "the reserved questions of c were answered with notices";
  host.Open();
  host.hosted = false;
  bound.Retire();
  EXPECT_TRUE(bound.WaitForWorkers(kRealPatienceMs));
}

// A share whose every call comes back late: the answers arrive through
// notices, are served from then on (also after the short keep of a healthy
// share), checked again in the background, and never flip.
TEST_F(Bound, ASlowShareConvergesAndStays) {
  host.Slow(L"\\\\slow\\s", 300);
  std::vector<std::wstring> items;
  for (int i = 0; i < 12; ++i) items.push_back(L"\\\\slow\\s\\" + std::wstring(i % 3 ? L"yes" : L"no") + std::to_wstring(i));
  std::vector<bool> first;
  for (const std::wstring& item : items) first.push_back(Ask(item));
  EXPECT_EQ(std::count(first.begin(), first.end(), true), 0) << "nothing comes back in time";
  std::set<std::wstring> noticed;
  ASSERT_TRUE(Until([&] {
    for (const std::wstring& path : host.TakeNotices()) noticed.insert(path);
    return noticed.size() == 8;
  }));
  const int callsBefore = host.Calls(L"\\\\slow\\s");
  // The shell refreshes every few seconds for a minute: the same answers
  // each time, none waited for.
  for (int round = 0; round < 12; ++round) {
    for (size_t i = 0; i < items.size(); ++i) {
      uint64_t took = 0;
      EXPECT_EQ(Ask(items[i], &took), i % 3 != 0) << "round " << round << " item " << i;
      EXPECT_LT(took, kRemoteWaitMs);
    }
    clock.Advance(5000);
    bound.Wake();
  }
  EXPECT_GT(host.Calls(L"\\\\slow\\s"), callsBefore) << "checked again in the background";
}

// A worker with nothing to do ends after the idle time; a kept question
// nobody waits for ends after its keep.
TEST_F(Bound, IdleWorkersEndAndOldQuestionsGo) {
  EXPECT_TRUE(Ask(L"\\\\srv\\s\\yes"));
  EXPECT_GE(bound.Snapshot().threads, 1);
  EXPECT_TRUE(Until([&] { return bound.Snapshot().threads == 0; }, 1000)) << "idle for " << limits.idleWorkerMs << " ms";

  host.Block(L"\\\\dead");
  Ask(L"\\\\dead\\s\\a");
  for (int i = 0; i < 5; ++i) Ask(L"\\\\dead\\s\\b" + std::to_wstring(i));
  EXPECT_EQ(bound.Snapshot().kept, 5u);
  clock.Advance(limits.keepQuestionMs + 1);
  EXPECT_TRUE(Ask(L"\\\\srv\\s\\yes2"));
  EXPECT_EQ(bound.Snapshot().kept, 0u) << "after " << limits.keepQuestionMs << " ms";
}

// The module's last object goes (no object, Retire) while another thread
// asks: every question is answered, and the workers end once nothing is
// left.
TEST_F(Bound, RetireRacesANewQuestion) {
  std::atomic<bool> stop{false};
  std::thread retirer([&] {
    while (!stop) {
      host.hosted = false;
      bound.Retire();
      host.hosted = true;
      Sleep(0);
    }
  });
  int wrong = 0;
  for (int i = 0; i < 200; ++i) {
    const std::wstring item = L"\\\\srv\\s\\yes" + std::to_wstring(i);
    // The clock does not move: an answer that came only by the deadline
    // would never come, and the patience below runs out instead.
    std::atomic<bool> done{false};
    bool claimed = false;
    std::thread asker([&] {
      claimed = bound.Ask(kDone, item.c_str(), NameOf(item));
      done = true;
    });
    const uint64_t realEnd = GetTickCount64() + kRealPatienceMs;
    while (!done && GetTickCount64() < realEnd) Sleep(1);
    if (!done) clock.Advance(kRemoteWaitMs);
    asker.join();
    wrong += !claimed;
  }
  stop = true;
  retirer.join();
  EXPECT_EQ(wrong, 0);
  host.hosted = false;
  bound.Retire();
  EXPECT_TRUE(bound.WaitForWorkers(kRealPatienceMs));
}

// The release of the last object does not wait for a worker (the host may
// hold the loader's lock, which a thread needs to end).
TEST_F(Bound, RetireWaitsForNoWorker) {
  host.Block(L"\\\\dead");
  Ask(L"\\\\dead\\s\\a");
  ASSERT_GE(bound.Snapshot().threads, 1);
  host.hosted = false;
  bound.Retire();  // returns with the worker still blocked
  EXPECT_GE(bound.Snapshot().running, 1);
}

// The caller's impersonation goes with its question: the decision runs as
// the caller's token (here a duplicate of the process's own, as Wine's
// user name ignores tokens), and what is kept is the caller's logon
// session's.
class TokenHost final : public RemoteHost {
 public:
  bool Decide(const HandlerFacts&, const wchar_t*) override {
    HANDLE token = nullptr;
    impersonated = OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token) != FALSE;
    if (token != nullptr) CloseHandle(token);
    return true;
  }
  bool ShareAnswers(const wchar_t*) override { return true; }
  void Notify(const wchar_t*) override {}
  bool Hosted() override { return hosted.load(); }
  HMODULE Module() override { return nullptr; }
  std::atomic<bool> impersonated{false};
  std::atomic<bool> hosted{true};
};

TEST(BoundIdentity, TheWorkerWearsTheCallersToken) {
  SteadyClock clock;
  TokenHost host;
  RemoteBound bound(host, clock);
  HANDLE process = nullptr, duplicate = nullptr;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_DUPLICATE | TOKEN_QUERY, &process));
  UniqueHandle processToken(process);
  ASSERT_TRUE(DuplicateTokenEx(process, TOKEN_IMPERSONATE | TOKEN_QUERY | TOKEN_DUPLICATE, nullptr,
                               SecurityImpersonation, TokenImpersonation, &duplicate));
  UniqueHandle impersonation(duplicate);

  const std::wstring item = L"\\\\srv\\s\\x";
  EXPECT_TRUE(bound.Ask(kDone, item.c_str(), NameOf(item)));
  EXPECT_FALSE(host.impersonated) << "a caller that does not impersonate";
  ASSERT_TRUE(SetThreadToken(nullptr, impersonation.Get()));
  const bool claimed = bound.Ask(kDone, (item + L"2").c_str(), NameOf(item));
  SetThreadToken(nullptr, nullptr);
  EXPECT_TRUE(claimed);
  EXPECT_TRUE(host.impersonated) << "the worker decided as the caller";
  host.hosted = false;
  bound.Retire();
  EXPECT_TRUE(bound.WaitForWorkers(kRealPatienceMs));
}

}  // namespace
}  // namespace ssio::test
