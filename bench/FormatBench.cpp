// The formatter against the C runtime's printf family on the module's real
// workload, wherever it runs (under Wine: msvcrt's _vsnwprintf/_vsnprintf;
// natively: glibc): the log line "%S (%s) %s" (19-character stamp, process
// tag, 60-character message), the line as LogMessage builds it (prefix, the
// caller's format, CR LF in one stack text), the log messages as heap texts
// (FormatWideAllocV), the process tag, the registry path "CLSID\%s", and the
// narrow "%Ld" and "%X" of the bencode dump. Each contender makes the same
// product: a std::wstring, a heap text, or a text in a stack buffer. The
// runs are interleaved (bench/Interleaved.h); the ratio is ours / runtime
// (below 1.0: ours is faster). Prints figures only; never fails.
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

#include "bench/Interleaved.h"
#include "text/strfmt.h"

namespace {

using ssio_bench::Compare;
using ssio_bench::Contender;
using ssio_bench::HeapBlockWork;
using ssio_bench::HeapTextWork;

// Read through volatile pointers, so no call sees its arguments as constants.
const char* volatile g_stamp = "2026-01-02 03:04:05";
const wchar_t* volatile g_tag = L"explorer.exe:4242";
const wchar_t* volatile g_message = L"ShellFolderOverlayIcon C:\\Users\\someone\\Veltaro Sync\\Projects";  // 60
const wchar_t* volatile g_path = L"C:\\Users\\someone\\Veltaro Sync\\Projects\\report.docx";
const wchar_t* volatile g_clsid = L"{581FFA02-FC33-0003-0402-95003A5CDE89}";
const wchar_t* volatile g_executable = L"explorer.exe";

volatile size_t g_keep;  // every result lands here

#ifdef _WIN32
// msvcrt: %s is wide and %S narrow in wide formats, as in ours.
#define SSIO_RT_WIDE_LOG L"%S (%s) %s"
#define SSIO_RT_WIDE_PREFIX L"%S (%s) "
#define SSIO_RT_WIDE_TEXT L"%s"
#define SSIO_RT_INT64 "%I64d"
int RuntimeWideV(wchar_t* out, size_t n, const wchar_t* format, va_list args) {
  return _vsnwprintf(out, n, format, args);
}
int RuntimeNarrowV(char* out, size_t n, const char* format, va_list args) { return _vsnprintf(out, n, format, args); }
#else
// glibc: %s is narrow and %ls wide in wide formats.
#define SSIO_RT_WIDE_LOG L"%s (%ls) %ls"
#define SSIO_RT_WIDE_PREFIX L"%s (%ls) "
#define SSIO_RT_WIDE_TEXT L"%ls"
#define SSIO_RT_INT64 "%lld"
int RuntimeWideV(wchar_t* out, size_t n, const wchar_t* format, va_list args) {
  return std::vswprintf(out, n, format, args);
}
int RuntimeNarrowV(char* out, size_t n, const char* format, va_list args) { return std::vsnprintf(out, n, format, args); }
#endif

int RuntimeWideF(wchar_t* out, size_t n, const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  const int r = RuntimeWideV(out, n, format, args);
  va_end(args);
  return r;
}

std::wstring RuntimeWide(const wchar_t* format, ...) {
  wchar_t line[512];
  va_list args;
  va_start(args, format);
  const int n = RuntimeWideV(line, 512, format, args);
  va_end(args);
  return std::wstring(line, n > 0 ? static_cast<size_t>(n) : 0);
}

// What LogMessage needs from the runtime: the text in a heap block.
wchar_t* RuntimeAlloc(const wchar_t* format, ...) {
  wchar_t line[512];
  va_list args;
  va_start(args, format);
  const int n = RuntimeWideV(line, 512, format, args);
  va_end(args);
  const size_t count = n > 0 ? static_cast<size_t>(n) : 0;
  wchar_t* text = static_cast<wchar_t*>(std::malloc((count + 1) * sizeof(wchar_t)));
  if (text == nullptr) return nullptr;
  std::memcpy(text, line, count * sizeof(wchar_t));
  text[count] = 0;
  return text;
}

int RuntimeNarrow(char* out, size_t n, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int r = RuntimeNarrowV(out, n, format, args);
  va_end(args);
  return r;
}

wchar_t* OursAlloc(const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  wchar_t* text = ssio::FormatWideAllocV(format, args);
  va_end(args);
  return text;
}

// A log line as LogMessage builds it: the stamp and tag, then the caller's
// format and arguments, then CR LF, in one text on the stack. The runtime
// needs two calls for it (a prefix, then the caller's format after it).
void OursLine(const wchar_t* format, ...) {
  ssio::WideTextBuilder line;
  line.AppendFormat(L"%S (%s) ", g_stamp, g_tag);
  va_list args;
  va_start(args, format);
  line.AppendFormatV(format, args);
  va_end(args);
  line.AppendText(L"\r\n", 2);
  g_keep = line.Data()[line.Length() - 1];
}

void RuntimeLine(const wchar_t* format, ...) {
  wchar_t line[512];
  int n = RuntimeWideF(line, 510, SSIO_RT_WIDE_PREFIX, g_stamp, g_tag);
  if (n < 0) n = 0;
  va_list args;
  va_start(args, format);
  int m = RuntimeWideV(line + n, 510 - n, format, args);
  va_end(args);
  if (m < 0) m = 0;
  line[n + m] = L'\r';
  line[n + m + 1] = L'\n';
  g_keep = line[n + m + 1];
}

// Both sides make the same std::wstring; the floor makes it alone from a
// text of the result's length (its heap block is most of the cost under Wine).
// The same formats with no heap block on either side: ours into a
// WideTextBuilder, the runtime into a stack buffer.
void OursStack(const wchar_t* format, ...) {
  ssio::WideTextBuilder text;
  va_list args;
  va_start(args, format);
  text.AppendFormatV(format, args);
  va_end(args);
  g_keep = text.Length();
}

void RuntimeStack(const wchar_t* format, ...) {
  wchar_t text[512];
  va_list args;
  va_start(args, format);
  g_keep = static_cast<size_t>(RuntimeWideV(text, 512, format, args));
  va_end(args);
}

template <typename Ours, typename Runtime>
void CompareWide(const char* title, Ours ours, Runtime runtime) {
  const std::wstring result = ours();
  const wchar_t* volatile same = result.c_str();
  const size_t units = result.size();
  auto a = [&](int) { g_keep = ours().size(); };
  auto b = [&](int) { g_keep = runtime().size(); };
  auto c = [&](int) { g_keep = std::wstring(same, units).size(); };
  Compare(title, {Contender("ours", a), Contender("runtime", b), Contender("wstring", c)}, true);
}

// A log message: both sides make the same heap block, which the floor
// allocates and frees alone (under Wine it is most of the cost).
template <typename Ours, typename Runtime>
void CompareMessage(const char* title, size_t units, Ours ours, Runtime runtime) {
  auto a = HeapTextWork(ours);
  auto b = HeapTextWork(runtime);
  auto c = HeapBlockWork(units * sizeof(wchar_t));
  Compare(title, {Contender("ours", a), Contender("runtime", b), Contender("heap block", c)}, true);
}

}  // namespace

int main() {
  std::printf("median of %d interleaved runs of %d calls (lowest-highest); ratio below 1: ours is faster\n",
              ssio_bench::kRuns, ssio_bench::kCalls);
  CompareWide(
      "log line \"%S (%s) %s\" -> wstring", [] { return ssio::FormatWide(L"%S (%s) %s", g_stamp, g_tag, g_message); },
      [] { return RuntimeWide(SSIO_RT_WIDE_LOG, g_stamp, g_tag, g_message); });
  {
    auto a = [](int) { OursLine(L"ShellFolderOverlayIcon %s", g_path); };
    auto b = [](int) { RuntimeLine(L"ShellFolderOverlayIcon " SSIO_RT_WIDE_TEXT, g_path); };
    Compare("log line as LogMessage builds it, \"ShellFolderOverlayIcon %s\" (no heap block either side)",
            {Contender("ours", a), Contender("runtime", b)});
  }
  {
    auto a = [](int) { OursLine(L"FALSE"); };
    auto b = [](int) { RuntimeLine(L"FALSE"); };
    Compare("log line as LogMessage builds it, \"FALSE\" (no heap block either side)",
            {Contender("ours", a), Contender("runtime", b)});
  }
  {
    auto a = [](int) { OursStack(L"ShellFolderOverlayIcon %s", g_path); };
    auto b = [](int) { RuntimeStack(L"ShellFolderOverlayIcon " SSIO_RT_WIDE_TEXT, g_path); };
    Compare("\"ShellFolderOverlayIcon %s\" -> stack text", {Contender("ours", a), Contender("runtime", b)});
    auto c = [](int) { OursStack(L"FALSE"); };
    auto d = [](int) { RuntimeStack(L"FALSE"); };
    Compare("\"FALSE\" -> stack text", {Contender("ours", c), Contender("runtime", d)});
    auto e = [](int) { OursStack(L"%s:%d", g_executable, 4242); };
    auto f = [](int) { RuntimeStack(SSIO_RT_WIDE_TEXT L":%d", g_executable, 4242); };
    Compare("\"%s:%d\" -> stack text", {Contender("ours", e), Contender("runtime", f)});
    auto g = [](int) { OursStack(L"CLSID\\%s", g_clsid); };
    auto h = [](int) { RuntimeStack(L"CLSID\\" SSIO_RT_WIDE_TEXT, g_clsid); };
    Compare("\"CLSID\\%s\" -> stack text", {Contender("ours", g), Contender("runtime", h)});
  }
  const size_t pathUnits = std::wcslen(g_path);
  CompareMessage(
      "log message \"ShellFolderOverlayIcon %s\" -> heap text", 23 + pathUnits + 1,
      [] { return OursAlloc(L"ShellFolderOverlayIcon %s", g_path); },
      [] { return RuntimeAlloc(L"ShellFolderOverlayIcon " SSIO_RT_WIDE_TEXT, g_path); });
  CompareMessage(
      "log message \"ShellDoneOverlayIcon %s\" -> heap text", 21 + pathUnits + 1,
      [] { return OursAlloc(L"ShellDoneOverlayIcon %s", g_path); },
      [] { return RuntimeAlloc(L"ShellDoneOverlayIcon " SSIO_RT_WIDE_TEXT, g_path); });
  CompareMessage(
      "log message \"FALSE\" -> heap text", 6, [] { return OursAlloc(L"FALSE"); }, [] { return RuntimeAlloc(L"FALSE"); });
  CompareWide(
      "process tag \"%s:%d\" -> wstring", [] { return ssio::FormatWide(L"%s:%d", g_executable, 4242); },
      [] { return RuntimeWide(SSIO_RT_WIDE_TEXT L":%d", g_executable, 4242); });
  CompareWide(
      "registry path \"CLSID\\%s\" -> wstring", [] { return ssio::FormatWide(L"CLSID\\%s", g_clsid); },
      [] { return RuntimeWide(L"CLSID\\" SSIO_RT_WIDE_TEXT, g_clsid); });
  {
    auto a = [](int i) {
      char text[32];
      g_keep = ssio::FormatToBuffer(text, sizeof text, "%Ld", static_cast<int64_t>(i) * -1000003 * 997);
    };
    auto b = [](int i) {
      char text[32];
      g_keep = static_cast<size_t>(RuntimeNarrow(text, sizeof text, SSIO_RT_INT64, static_cast<long long>(i) * -1000003 * 997));
    };
    Compare("\"%Ld\" narrow, 32-byte buffer", {Contender("ours", a), Contender("runtime", b)});
  }
  {
    auto a = [](int i) {
      char text[16];
      g_keep = ssio::FormatToBuffer(text, sizeof text, "%X", static_cast<unsigned>(i) & 0xFF);
    };
    auto b = [](int i) {
      char text[16];
      g_keep = static_cast<size_t>(RuntimeNarrow(text, sizeof text, "%X", static_cast<unsigned>(i) & 0xFF));
    };
    Compare("\"%X\" narrow, 16-byte buffer", {Contender("ours", a), Contender("runtime", b)});
  }
  return 0;
}
