// The formatter against the C runtime's printf family on the module's real
// workload: the log line "%S (%s) %s" (19-character stamp, process tag,
// 60-character message), the registry path "CLSID\%s", and the narrow "%Ld"
// and "%X" of the bencode dump. Each figure is the best of several rounds;
// the ratio is ours / runtime (below 1.0: ours is faster).
#include <chrono>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>

#include "text/strfmt.h"

namespace {

constexpr int kCalls = 200000;
constexpr int kRounds = 7;

const char kStamp[] = "2026-01-02 03:04:05";
const wchar_t kTag[] = L"explorer.exe 4242";
const wchar_t kMessage[] = L"ShellFolderOverlayIcon C:\\Users\\someone\\Veltaro Sync\\Projects";  // 60
const wchar_t kClsid[] = L"{581FFA02-FC33-0003-0402-95003A5CDE89}";

volatile size_t g_keep;  // results go here so no call is optimised away

#ifdef _WIN32
#define SSIO_RT_WIDE_LOG L"%S (%s) %s"
#define SSIO_RT_INT64 "%I64d"
int RuntimeWide(wchar_t* out, size_t n, const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  const int r = _vsnwprintf(out, n, format, args);
  va_end(args);
  return r;
}
int RuntimeNarrow(char* out, size_t n, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int r = _vsnprintf(out, n, format, args);
  va_end(args);
  return r;
}
#else
// glibc: %s is narrow and %ls wide in wide formats.
#define SSIO_RT_WIDE_LOG L"%s (%ls) %ls"
#define SSIO_RT_INT64 "%lld"
int RuntimeWide(wchar_t* out, size_t n, const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  const int r = std::vswprintf(out, n, format, args);
  va_end(args);
  return r;
}
int RuntimeNarrow(char* out, size_t n, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int r = std::vsnprintf(out, n, format, args);
  va_end(args);
  return r;
}
#endif

wchar_t* OursAlloc(const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  wchar_t* text = ssio::FormatWideAllocV(format, args);
  va_end(args);
  return text;
}

template <typename Work>
double BestNanoseconds(Work work) {
  double best = 1e300;
  for (int round = 0; round < kRounds; ++round) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kCalls; ++i) work(i);
    const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
    if (took.count() < best) best = took.count();
  }
  return best / kCalls;
}

void Report(const char* name, double ours, double runtime) {
  std::printf("%-34s ours %8.1f ns  runtime %8.1f ns  ratio %.2f\n", name, ours, runtime, ours / runtime);
}

}  // namespace

int main() {
  {
    const double ours = BestNanoseconds([](int) { g_keep = ssio::FormatWide(L"%S (%s) %s", kStamp, kTag, kMessage).size(); });
    const double runtime = BestNanoseconds([](int) {
      wchar_t line[512];
      const int n = RuntimeWide(line, 512, SSIO_RT_WIDE_LOG, kStamp, kTag, kMessage);
      g_keep = std::wstring(line, n > 0 ? static_cast<size_t>(n) : 0).size();
    });
    Report("log line, FormatWide -> wstring", ours, runtime);
  }
  {
    const double ours = BestNanoseconds([](int) {
      wchar_t* text = OursAlloc(L"%S (%s) %s", kStamp, kTag, kMessage);
      g_keep = text[0];
      std::free(text);
    });
    const double runtime = BestNanoseconds([](int) {
      wchar_t line[512];
      g_keep = static_cast<size_t>(RuntimeWide(line, 512, SSIO_RT_WIDE_LOG, kStamp, kTag, kMessage));
    });
    Report("log line, AllocV vs stack buffer", ours, runtime);
  }
  {
    const double ours = BestNanoseconds([](int) { g_keep = ssio::FormatWide(L"CLSID\\%s", kClsid).size(); });
    const double runtime = BestNanoseconds([](int) {
      wchar_t key[128];
      const int n = RuntimeWide(key, 128, L"CLSID\\%ls", kClsid);
      g_keep = std::wstring(key, n > 0 ? static_cast<size_t>(n) : 0).size();
    });
    Report("CLSID\\%s, FormatWide -> wstring", ours, runtime);
  }
  {
    const double ours = BestNanoseconds([](int i) {
      char text[32];
      g_keep = ssio::FormatToBuffer(text, sizeof text, "%Ld", static_cast<int64_t>(i) * -1000003 * 997);
    });
    const double runtime = BestNanoseconds([](int i) {
      char text[32];
      g_keep = static_cast<size_t>(RuntimeNarrow(text, sizeof text, SSIO_RT_INT64, static_cast<long long>(i) * -1000003 * 997));
    });
    Report("%Ld narrow, fixed buffer", ours, runtime);
  }
  {
    const double ours = BestNanoseconds([](int i) {
      char text[16];
      g_keep = ssio::FormatToBuffer(text, sizeof text, "%X", static_cast<unsigned>(i) & 0xFF);
    });
    const double runtime = BestNanoseconds([](int i) {
      char text[16];
      g_keep = static_cast<size_t>(RuntimeNarrow(text, sizeof text, "%X", static_cast<unsigned>(i) & 0xFF));
    });
    Report("%X narrow, fixed buffer", ours, runtime);
  }
  return 0;
}
