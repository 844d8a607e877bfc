// The network bound under the failures of an office network, on the test
// share of tests/support/TestShare.h (run through bench/run-share-bench.sh),
// as Explorer meets them: it shows a folder (every handler on every item),
// then asks again about each item it is told has changed. Three runs of
// each, each with the module loaded afresh, and the median with the spread:
//   - 3 dead shares (each with three calls hung in it) and 2 healthy ones:
//     how many overlays of the healthy shares are right, in time or after a
//     notice, the slowest call, and when the last overlay came;
//   - a hung folder on a share that answers: the rest of the share, on the
//     first pass and after the notices;
//   - a share that answers every operation after 300 ms: when the last
//     overlay arrives, and how many notices it took.
// The reference is the local disk's answer for the same tree (what a
// correct bound converges to) and the bound itself (250 ms).
//   overlay-share-scenarios
#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Interleaved.h"
#include "log/SettingsRoot.h"
#include "support/ImportTrace.h"
#include "support/ModuleUnderTest.h"
#include "support/NowMs.h"
#include "support/RedirectedHive.h"
#include "support/ScratchDir.h"
#include "support/SyncTree.h"
#include "support/TestShare.h"

namespace {

using namespace ssio::test;

constexpr int kRuns = 3;
constexpr DWORD kPatienceMs = 300000;

// A small tree of sync folders: roots of both types, a nested root, another
// user's root, plain folders, files. Relative paths of its items.
std::vector<std::wstring> MakeTree(const std::wstring& top, const std::string& me, bool small) {
  MakeSyncRoot(top + L"\\RW", Record(2, 1, me));
  MakeSyncRoot(top + L"\\RO", Record(1, 1, me));
  MakeSyncRoot(top + L"\\Theirs", Record(2, 1, "someone-else"));
  for (const wchar_t* file : {L"RW\\a.txt", L"RW\\sub\\b.txt", L"RO\\deep\\c.txt", L"Plain\\f.txt"})
    MakeFile(top + L"\\" + file);
  if (small) return {L"RW", L"RW\\a.txt", L"RO", L"RO\\deep\\c.txt", L"Theirs", L"Plain", L"Plain\\f.txt", L"RW\\sub\\b.txt"};
  MakeSyncRoot(top + L"\\RW\\inner", Record(2, 0, me));
  MakeFile(top + L"\\RW\\inner\\d.txt");
  return {L"RW",     L"RW\\a.txt",    L"RW\\sub",       L"RW\\sub\\b.txt", L"RW\\inner", L"RW\\inner\\d.txt",
          L"RO",     L"RO\\deep",     L"RO\\deep\\c.txt", L"Theirs",       L"Plain",     L"Plain\\f.txt"};
}

struct Shown {
  int overlays = 0;      // that the local disk shows
  int inTime = 0;        // of them, claimed on the first question
  int arrived = 0;       // of them, claimed in the end
  int wrongYes = 0;
  double slowestMs = 0;
  double lastOverlayMs = 0;  // from the first question
  int notices = 0;
};

class Module {
 public:
  Module()
      : m_module(new ModuleUnderTest()),
        m_handlers{m_module->Handler(kRWClsid), m_module->Handler(kROClsid), m_module->Handler(kDoneClsid)},
        m_trace(new ImportTrace(m_module->Handle(), false)) {}
  // Waits until the module is gone (its workers hold it while a call of
  // theirs is blocked), so the next run starts afresh.
  ~Module() {
    m_trace.reset();
    for (auto& handler : m_handlers) handler.Reset();
    const std::wstring path = BuiltModulePath();
    m_module.reset();
    for (int i = 0; i < 2000 && GetModuleHandleW(path.c_str()) != nullptr; ++i) Sleep(5);
  }
  bool Ok() const { return m_module->Loaded() && m_handlers[0] && m_handlers[1] && m_handlers[2] && m_trace->Ok(); }

  bool Ask(int handler, const std::wstring& path, double& slowestMs) {
    const double start = NowMs();
    const bool claimed = m_handlers[handler]->IsMemberOf(path.c_str(), 0) == S_OK;
    slowestMs = std::max(slowestMs, NowMs() - start);
    return claimed;
  }

  // Every handler on every item, then again on each item a notice names,
  // until every overlay has come or the patience runs out.
  Shown Show(const std::map<std::wstring, std::vector<bool>>& local, DWORD patienceMs) {
    Shown shown;
    const double start = NowMs();
    std::set<std::pair<int, std::wstring>> missing;
    for (const auto& item : local) {
      for (int h = 0; h < 3; ++h) {
        const bool want = item.second[size_t(h)];
        const bool claimed = Ask(h, item.first, shown.slowestMs);
        shown.overlays += want;
        shown.inTime += want && claimed;
        shown.wrongYes += claimed && !want;
        if (want && !claimed) missing.insert({h, item.first});
      }
    }
    const double deadline = NowMs() + patienceMs;
    while (!missing.empty() && NowMs() < deadline) {
      m_trace->WaitForNotice(1000);
      for (const std::wstring& path : m_trace->TakeNotifiedPaths()) {
        shown.notices++;
        auto found = local.find(path);
        if (found == local.end()) continue;
        for (int h = 0; h < 3; ++h) {
          const bool claimed = Ask(h, path, shown.slowestMs);
          shown.wrongYes += claimed && !found->second[size_t(h)];
          if (claimed && missing.erase({h, path})) shown.lastOverlayMs = NowMs() - start;
        }
      }
    }
    shown.arrived = shown.overlays - int(missing.size());
    return shown;
  }

  // The local answers for a tree on share, keyed by the items' UNC paths.
  void Local(const TestShare& share, const std::wstring& top, const std::vector<std::wstring>& items,
             std::map<std::wstring, std::vector<bool>>& local) {
    for (const std::wstring& item : items)
      for (auto& handler : m_handlers)
        local[share.Unc(top + L"\\" + item)].push_back(handler->IsMemberOf((top + L"\\" + item).c_str(), 0) == S_OK);
  }

  IShellIconOverlayIdentifier* Handler(int h) { return m_handlers[h].Get(); }

 private:
  std::unique_ptr<ModuleUnderTest> m_module;
  ComRef<IShellIconOverlayIdentifier> m_handlers[3];
  std::unique_ptr<ImportTrace> m_trace;
};

bool Serving(TestShare& share) {
  if (share.Status() == TestShare::State::kServes) return true;
  std::printf("overlay-share-scenarios: %s\n", Utf8(share.Why()).c_str());
  return false;
}

Shown DeadAndHealthy(const std::string& me) {
  TestShare shares[5];
  for (TestShare& share : shares)
    if (!Serving(share)) return {};
  Module module;
  if (!module.Ok()) return {};
  std::map<std::wstring, std::vector<bool>> local;
  for (int s = 3; s < 5; ++s) module.Local(shares[s], shares[s].Local(), MakeTree(shares[s].Local(), me, false), local);
  for (int s = 0; s < 3; ++s)
    for (int i = 0; i < 4; ++i) MakeSyncRoot(shares[s].Local() + L"\\r" + std::to_wstring(i), Record(2, 1, me));
  for (int s = 0; s < 3; ++s) shares[s].Kill();
  Shown shown;
  for (int s = 0; s < 3; ++s) {
    // Four threads at once on each dead share: three calls hang in it.
    std::vector<std::thread> askers;
    std::vector<double> slowest(4, 0);
    for (int i = 0; i < 4; ++i)
      askers.emplace_back([&, i] { module.Ask(0, shares[s].Root() + L"\\r" + std::to_wstring(i), slowest[size_t(i)]); });
    for (std::thread& asker : askers) asker.join();
  }
  shown = module.Show(local, kPatienceMs);
  for (TestShare& share : shares) share.AnswerAtOnce();
  return shown;
}

Shown HungFolder(const std::string& me) {
  TestShare share;
  if (!Serving(share)) return {};
  Module module;
  if (!module.Ok()) return {};
  std::map<std::wstring, std::vector<bool>> local;
  module.Local(share, share.Local() + L"\\live", MakeTree(share.Local() + L"\\live", me, false), local);
  for (int i = 0; i < 3; ++i) MakeSyncRoot(share.Local() + L"\\off\\r" + std::to_wstring(i), Record(2, 1, me));
  share.Hang(L"off");
  std::vector<std::thread> askers;
  std::vector<double> slowest(3, 0);
  for (int i = 0; i < 3; ++i)
    askers.emplace_back([&, i] { module.Ask(0, share.Root() + L"\\off\\r" + std::to_wstring(i), slowest[size_t(i)]); });
  for (std::thread& asker : askers) asker.join();
  const Shown shown = module.Show(local, kPatienceMs);
  share.AnswerAtOnce();
  return shown;
}

Shown SlowShare(const std::string& me) {
  TestShare share;
  if (!Serving(share)) return {};
  Module module;
  if (!module.Ok()) return {};
  std::map<std::wstring, std::vector<bool>> local;
  module.Local(share, share.Local(), MakeTree(share.Local(), me, true), local);
  share.Delay(300);
  const Shown shown = module.Show(local, kPatienceMs);
  share.AnswerAtOnce();
  return shown;
}

void Report(const char* name, Shown (*scenario)(const std::string&), const std::string& me) {
  std::vector<double> right, inTime, slowest, last, notices;
  int overlays = 0, wrongYes = 0;
  for (int run = 0; run < kRuns; ++run) {
    const Shown shown = scenario(me);
    if (shown.overlays == 0) return;
    overlays = shown.overlays;
    wrongYes += shown.wrongYes;
    right.push_back(shown.arrived);
    inTime.push_back(shown.inTime);
    slowest.push_back(shown.slowestMs);
    last.push_back(shown.lastOverlayMs);
    notices.push_back(shown.notices);
  }
  const auto r = ssio_bench::Summarize(right), t = ssio_bench::Summarize(inTime), s = ssio_bench::Summarize(slowest),
             l = ssio_bench::Summarize(last), n = ssio_bench::Summarize(notices);
  std::printf("  %s: %.0f of %d overlays right in the end (%.0f-%.0f), %.0f in time (%.0f-%.0f); slowest call %.0f ms "
              "(%.0f-%.0f) against the bound of 250 ms; last overlay after %.0f ms (%.0f-%.0f); %.0f notices "
              "(%.0f-%.0f); %d wrong yes\n",
              name, r.median, overlays, r.low, r.high, t.median, t.low, t.high, s.median, s.low, s.high, l.median,
              l.low, l.high, n.median, n.low, n.high, wrongYes);
}

}  // namespace

int wmain() {
  RedirectedHive currentUser(HKEY_CURRENT_USER);
  if (!currentUser.Ok()) {
    std::fprintf(stderr, "cannot redirect HKEY_CURRENT_USER\n");
    return 1;
  }
  SetDword(currentUser.Scratch(), ssio::kSettingsKey, L"EnableOverlay", 1);
  SetDword(currentUser.Scratch(), ssio::kSettingsKey, L"ShellExtLog", 0);
  const std::string me = UserNameUtf8();
  std::printf("overlay-share-scenarios: median of %d runs (lowest-highest), log off\n", kRuns);
  Report("3 dead + 2 healthy shares, the healthy ones' overlays", DeadAndHealthy, me);
  Report("a hung folder on a live share, the rest of the share", HungFolder, me);
  Report("a share at 300 ms per operation", SlowShare, me);
  return 0;
}
