// The doctor's cost for a tree against the COM answers alone: for each item
// of a sync folder of 2,000 items, WhyCommand::Explain (the module's own
// decisions, the COM answers, the facts and the judgement) against the three
// registered handlers' IsMemberOf through COM, which any doctor that checks
// the installed module has to ask. Output is left out of both. Needs the
// module registered in the prefix (regsvr32 /n /i:S).
//   doctor-bench [ROUNDS]
#include <windows.h>
#include <objbase.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "doctor/RegisteredHandlers.h"
#include "doctor/Why.h"
#include "log/SettingsRoot.h"
#include "support/RedirectedHive.h"
#include "support/ScratchDir.h"
#include "support/SyncTree.h"

namespace {

using namespace ssio;

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

template <class Work>
double Seconds(Work&& work) {
  auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  int rounds = argc > 1 ? _wtoi(argv[1]) : 5;
  if (rounds < 1) rounds = 5;
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
  test::ScratchDir scratch(L"doctor-bench");
  const std::wstring root = scratch / L"Team";
  // A healthy sync folder: 10 folders of 199 files each, and the root.
  bool made = test::MakeDirs(root) && test::MakeSyncRoot(root, test::Record(2, 1, test::UserNameUtf8())) &&
              test::SetDword(HKEY_CURRENT_USER, kSettingsKey, L"EnableOverlay", 1);
  for (int f = 0; made && f < 10; ++f) {
    std::wstring folder = root + L"\\folder" + std::to_wstring(f);
    made = test::MakeDirs(folder);
    for (int i = 0; made && i < 199; ++i) made = test::MakeFile(folder + L"\\file" + std::to_wstring(i) + L".txt", "x");
  }
  if (!made) {
    std::fprintf(stderr, "cannot make the tree\n");
    return 1;
  }
  size_t total = 0;
  std::vector<DWORD> attributes;
  std::vector<std::wstring> items = doctor::CollectTree(root, 100000, total, &attributes);
  doctor::WhyCommand why;
  std::vector<doctor::RegisteredHandler> handlers = doctor::CreateRegisteredHandlers();
  for (const doctor::RegisteredHandler& handler : handlers)
    if (!handler.Usable()) {
      std::fprintf(stderr, "the module is not registered here (regsvr32 /n /i:S SyncShellIconOverlay.dll)\n");
      return 1;
    }
  std::printf("%zu items (the .sync entries included, as a tree walk lists them)\n", items.size());
  size_t claimed = 0;
  auto doctorRun = [&] {
    doctor::TreeSummary summary;
    for (size_t i = 0; i < items.size(); ++i) summary.Add(why.Explain(items[i], attributes[i]));
  };
  auto comRun = [&] {
    for (const std::wstring& item : items)
      for (const doctor::RegisteredHandler& handler : handlers) claimed += handler.Ask(item) == S_OK;
  };
  doctorRun();
  comRun();  // warm both
  std::vector<double> ours, reference, ratios;
  for (int round = 0; round < rounds; ++round) {
    ours.push_back(Seconds(doctorRun));
    reference.push_back(Seconds(comRun));
    ratios.push_back(ours.back() / reference.back());
  }
  std::printf("why --tree per item     %8.1f us  (%.1f-%.1f)\n", Median(ours) * 1e6 / items.size(),
              *std::min_element(ours.begin(), ours.end()) * 1e6 / items.size(),
              *std::max_element(ours.begin(), ours.end()) * 1e6 / items.size());
  std::printf("COM answers alone       %8.1f us  (%.1f-%.1f)\n", Median(reference) * 1e6 / items.size(),
              *std::min_element(reference.begin(), reference.end()) * 1e6 / items.size(),
              *std::max_element(reference.begin(), reference.end()) * 1e6 / items.size());
  std::printf("ratio                   %8.2f     (%.2f-%.2f) over %d interleaved rounds\n", Median(ratios),
              *std::min_element(ratios.begin(), ratios.end()), *std::max_element(ratios.begin(), ratios.end()), rounds);
  CoUninitialize();
  return claimed == 0 ? 1 : 0;
}
