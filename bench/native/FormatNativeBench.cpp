// The formatter against what a user would pick instead, natively: glibc's
// swprintf/snprintf and {fmt}, on the formats the module uses, 200000 calls
// per run. Every contender makes the same product: a std::wstring for
// FormatWide, a heap text of the text's size for FormatWideAllocV (as
// LogMessage uses it; the others format on the stack and copy), a
// terminated text in a stack buffer for FormatToBuffer. {fmt} cannot put a
// narrow text into a wide format, so it gets the time stamp already wide.
// Prints figures only; never fails.
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

#include <fmt/format.h>
#include <fmt/xchar.h>

#include "bench/Interleaved.h"
#include "text/strfmt.h"

namespace {

using ssio_bench::Compare;
using ssio_bench::Contender;
using ssio_bench::HeapBlockWork;
using ssio_bench::HeapTextWork;

// Read through volatile pointers, so no call sees its arguments as constants.
const char* volatile g_stamp = "2026-01-02 03:04:05";
const wchar_t* volatile g_wideStamp = L"2026-01-02 03:04:05";
const wchar_t* volatile g_tag = L"explorer.exe:4242";
const wchar_t* volatile g_message = L"ShellFolderOverlayIcon C:\\Users\\someone\\Veltaro Sync\\Projects";  // 60
const wchar_t* volatile g_path = L"C:\\Users\\someone\\Veltaro Sync\\Projects\\report.docx";
const wchar_t* volatile g_clsid = L"{581FFA02-FC33-0003-0402-95003A5CDE89}";
const wchar_t* volatile g_executable = L"explorer.exe";

volatile size_t g_keep;  // every result lands here

wchar_t* OursAlloc(const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  wchar_t* text = ssio::FormatWideAllocV(format, args);
  va_end(args);
  return text;
}

std::wstring GlibcWide(const wchar_t* format, ...) {
  wchar_t line[512];
  va_list args;
  va_start(args, format);
  const int n = std::vswprintf(line, 512, format, args);
  va_end(args);
  return std::wstring(line, n > 0 ? static_cast<size_t>(n) : 0);
}

wchar_t* GlibcAlloc(const wchar_t* format, ...) {
  wchar_t line[512];
  va_list args;
  va_start(args, format);
  const int n = std::vswprintf(line, 512, format, args);
  va_end(args);
  const size_t count = n > 0 ? static_cast<size_t>(n) : 0;
  wchar_t* text = static_cast<wchar_t*>(std::malloc((count + 1) * sizeof(wchar_t)));
  if (text == nullptr) return nullptr;
  std::wmemcpy(text, line, count);
  text[count] = 0;
  return text;
}

// {fmt}'s text from a stack buffer into a heap block, as LogMessage needs it.
wchar_t* FmtHeap(const wchar_t* line, size_t count) {
  wchar_t* text = static_cast<wchar_t*>(std::malloc((count + 1) * sizeof(wchar_t)));
  if (text == nullptr) return nullptr;
  std::wmemcpy(text, line, count);
  text[count] = 0;
  return text;
}

// A wide format through all three, each into a std::wstring.
template <typename Ours, typename Glibc, typename Fmt>
void CompareWide(const char* title, Ours ours, Glibc glibc, Fmt fmtWork) {
  auto a = [&](int) { g_keep = ours().size(); };
  auto b = [&](int) { g_keep = glibc().size(); };
  auto c = [&](int) { g_keep = fmtWork().size(); };
  Compare(title, {Contender("ours", a), Contender("glibc", b), Contender("fmt", c)});
}

// A log message as LogMessage formats it: a heap text that is freed. All
// make one heap block of the text's size, which the floor makes alone.
template <typename Ours, typename Glibc, typename Fmt>
void CompareMessage(const char* title, size_t units, Ours ours, Glibc glibc, Fmt fmtWork) {
  auto a = HeapTextWork(ours);
  auto b = HeapTextWork(glibc);
  auto c = HeapTextWork(fmtWork);
  auto d = HeapBlockWork(units * sizeof(wchar_t));
  Compare(title, {Contender("ours", a), Contender("glibc", b), Contender("fmt", c), Contender("heap block", d)}, true);
}

}  // namespace

int main() {
  std::printf("median of %d interleaved runs of %d calls (lowest-highest); ratio below 1: ours is faster\n",
              ssio_bench::kRuns, ssio_bench::kCalls);
  CompareWide(
      "log line \"%S (%s) %s\" -> wstring", [] { return ssio::FormatWide(L"%S (%s) %s", g_stamp, g_tag, g_message); },
      [] { return GlibcWide(L"%s (%ls) %ls", g_stamp, g_tag, g_message); },
      [] { return fmt::format(L"{} ({}) {}", g_wideStamp, g_tag, g_message); });
  CompareMessage(
      "log message \"ShellFolderOverlayIcon %s\" -> heap text", 23 + std::wcslen(g_path) + 1,
      [] { return OursAlloc(L"ShellFolderOverlayIcon %s", g_path); },
      [] { return GlibcAlloc(L"ShellFolderOverlayIcon %ls", g_path); },
      [] {
        wchar_t line[512];
        const auto r = fmt::format_to_n(line, 511, L"ShellFolderOverlayIcon {}", g_path);
        return FmtHeap(line, static_cast<size_t>(r.out - line));
      });
  CompareMessage(
      "log message \"OK\" -> heap text", 3, [] { return OursAlloc(L"OK"); }, [] { return GlibcAlloc(L"OK"); },
      [] {
        wchar_t line[512];
        const auto r = fmt::format_to_n(line, 511, L"OK");
        return FmtHeap(line, static_cast<size_t>(r.out - line));
      });
  CompareWide(
      "process tag \"%s:%d\" -> wstring", [] { return ssio::FormatWide(L"%s:%d", g_executable, 4242); },
      [] { return GlibcWide(L"%ls:%d", g_executable, 4242); },
      [] { return fmt::format(L"{}:{}", g_executable, 4242); });
  CompareWide(
      "registry path \"CLSID\\%s\" -> wstring", [] { return ssio::FormatWide(L"CLSID\\%s", g_clsid); },
      [] { return GlibcWide(L"CLSID\\%ls", g_clsid); }, [] { return fmt::format(L"CLSID\\{}", g_clsid); });
  {
    auto a = [](int i) {
      char text[32];
      g_keep = ssio::FormatToBuffer(text, sizeof text, "%Ld", static_cast<int64_t>(i) * -1000003 * 997);
    };
    auto b = [](int i) {
      char text[32];
      g_keep = static_cast<size_t>(std::snprintf(text, sizeof text, "%lld", static_cast<long long>(i) * -1000003 * 997));
    };
    auto c = [](int i) {
      char text[32];
      const auto r = fmt::format_to_n(text, sizeof text - 1, "{}", static_cast<int64_t>(i) * -1000003 * 997);
      *r.out = 0;
      g_keep = r.size;
    };
    Compare("\"%Ld\" narrow, 32-byte buffer", {Contender("ours", a), Contender("glibc", b), Contender("fmt", c)});
  }
  {
    auto a = [](int i) {
      char text[16];
      g_keep = ssio::FormatToBuffer(text, sizeof text, "%X", static_cast<unsigned>(i) & 0xFF);
    };
    auto b = [](int i) {
      char text[16];
      g_keep = static_cast<size_t>(std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(i) & 0xFF));
    };
    auto c = [](int i) {
      char text[16];
      const auto r = fmt::format_to_n(text, sizeof text - 1, "{:X}", static_cast<unsigned>(i) & 0xFF);
      *r.out = 0;
      g_keep = r.size;
    };
    Compare("\"%X\" narrow, 16-byte buffer", {Contender("ours", a), Contender("glibc", b), Contender("fmt", c)});
  }
  return 0;
}
