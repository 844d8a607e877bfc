#pragma once
// Interleaved timing for the benchmarks against peers: every run times each
// contender once, in turn (A B C A B C ...), so a slow moment of the machine
// falls on all of them alike. Each figure is the median over the runs, with
// the lowest and highest run as its spread; a ratio is taken per run, then
// its median and spread.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace ssio_bench {

constexpr int kCalls = 200000;
constexpr int kRuns = 7;

struct Spread {
  double median;
  double low;
  double high;
};

inline Spread Summarize(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  return {median, values.front(), values.back()};
}

// Nanoseconds per call of work(i) over kCalls calls.
template <typename Work>
double NanosecondsPerCall(Work& work) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kCalls; ++i) work(i);
  const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
  return took.count() / kCalls;
}

class Contender {
 public:
  template <typename Work>
  Contender(const char* name, Work& work)
      : m_name(name), m_work(&work), m_time([](void* w) { return NanosecondsPerCall(*static_cast<Work*>(w)); }) {}
  const char* Name() const { return m_name; }
  double Time() const { return m_time(m_work); }

 private:
  const char* m_name;
  void* m_work;
  double (*m_time)(void*);
};

// Times ours (the first contender) against each peer and prints one line
// per contender: its median time and spread, and ours / it per run. With a
// floor (the last contender: work every contender does alike, such as the
// heap block of the result), the ratios are also printed with the floor
// taken off both sides, run by run.
inline void Compare(const char* title, const std::vector<Contender>& contenders, bool lastIsFloor = false) {
  std::vector<std::vector<double>> times(contenders.size());
  for (const Contender& c : contenders) c.Time();  // warm caches and the heap; not counted
  for (int run = 0; run < kRuns; ++run) {
    for (size_t i = 0; i < contenders.size(); ++i) times[i].push_back(contenders[i].Time());
  }
  std::printf("%s\n", title);
  for (size_t i = 0; i < contenders.size(); ++i) {
    const Spread t = Summarize(times[i]);
    std::printf("  %-10s %8.1f ns  (%.1f-%.1f)", contenders[i].Name(), t.median, t.low, t.high);
    if (i > 0 && !(lastIsFloor && i + 1 == contenders.size())) {
      std::vector<double> ratios;
      for (int run = 0; run < kRuns; ++run) ratios.push_back(times[0][run] / times[i][run]);
      const Spread r = Summarize(ratios);
      std::printf("   ours/%s %.2f (%.2f-%.2f)", contenders[i].Name(), r.median, r.low, r.high);
    }
    std::printf("\n");
  }
  if (!lastIsFloor) return;
  const size_t floor = contenders.size() - 1;
  for (size_t i = 1; i < floor; ++i) {
    std::vector<double> ratios;
    for (int run = 0; run < kRuns; ++run) {
      ratios.push_back((times[0][run] - times[floor][run]) / (times[i][run] - times[floor][run]));
    }
    const Spread r = Summarize(ratios);
    std::printf("  without the %s: ours/%s %.2f (%.2f-%.2f)\n", contenders[floor].Name(), contenders[i].Name(), r.median,
                r.low, r.high);
  }
}

// Where a heap text's first unit lands, so that the compiler cannot drop
// the call that made it.
inline volatile wchar_t g_heapTextKeep;

// Work for a contender that makes a heap text (released with free).
template <typename Make>
auto HeapTextWork(Make make) {
  return [make](int) {
    wchar_t* text = make();
    g_heapTextKeep = text[0];
    std::free(text);
  };
}

// The floor of a heap text: the block alone, allocated and freed.
inline auto HeapBlockWork(size_t bytes) {
  return [bytes](int) {
    void* volatile block = std::malloc(bytes);
    std::free(block);
  };
}

}  // namespace ssio_bench
