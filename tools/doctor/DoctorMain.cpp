// SyncOverlayDoctor: answers "why does this item have no overlay, and does
// Explorer load ours at all?" from the module's own decisions, the
// registry as Explorer reads it, and the handlers created through COM.
// Exit codes: 0 all well, 1 a reason for a missing overlay found, 2 bad
// usage or input. The JSON fields are documented in docs/doctor.md.
#include <windows.h>
#include <objbase.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "doctor/Console.h"
#include "doctor/Json.h"
#include "doctor/LogReport.h"
#include "doctor/OurHandlers.h"
#include "doctor/Render.h"
#include "doctor/Slots.h"
#include "doctor/Why.h"
#include "win/UniqueHandle.h"

namespace {

using namespace ssio::doctor;

const wchar_t kUsage[] =
    L"SyncOverlayDoctor: why an item has or lacks a Veltaro Sync overlay\n"
    L"\n"
    L"  SyncOverlayDoctor slots [--json]\n"
    L"      overlay identifiers in Explorer's order, both registry views, with the cut-off\n"
    L"  SyncOverlayDoctor why [--json] PATH...\n"
    L"  SyncOverlayDoctor why [--json] --tree FOLDER     every item below FOLDER\n"
    L"  SyncOverlayDoctor why [--json] --from FILE       paths from FILE, one a line (UTF-8)\n"
    L"      each handler's answer and the first check that declined, beside the registered handler's\n"
    L"  SyncOverlayDoctor log [--json] [--tail N]\n"
    L"      the log switch, the log file and what keeping it costs\n"
    L"  SyncOverlayDoctor render FOLDER --out FILE.png [--max N] [--json]\n"
    L"      a PNG of FOLDER's items at 16, 32 and 48 px with our overlays (at most N items, default 100, up to 500)\n"
    L"  SyncOverlayDoctor --version\n"
    L"\n"
    L"Exit code: 0 all well, 1 found a reason for a missing overlay, 2 bad usage or input.\n"
    L"--json prints one JSON object: {tool, version, command, ..., exitCode}; docs/doctor.md lists the fields.\n";

// The parsed command line: a command, its flags and operands.
struct Arguments {
  std::wstring command;
  bool json = false;
  std::vector<std::wstring> operands;
  std::wstring tree, from, out;
  long max = long(kDefaultDrawnItems);
  long tail = 0;
  std::wstring error;
};

bool ParseCount(const wchar_t* text, long low, long high, long& value) {
  wchar_t* end = nullptr;
  long parsed = std::wcstol(text, &end, 10);
  if (end == text || *end != L'\0' || parsed < low || parsed > high) return false;
  value = parsed;
  return true;
}

Arguments Parse(int argc, wchar_t** argv) {
  Arguments args;
  if (argc < 2) {
    args.error = L"no command";
    return args;
  }
  args.command = argv[1];
  for (int i = 2; i < argc; ++i) {
    std::wstring arg = argv[i];
    bool hasValue = i + 1 < argc;
    if (arg == L"--json") {
      args.json = true;
    } else if (arg == L"--tree" || arg == L"--from" || arg == L"--out") {
      if (!hasValue) {
        args.error = arg + L" needs a value";
        return args;
      }
      (arg == L"--tree" ? args.tree : arg == L"--from" ? args.from : args.out) = argv[++i];
    } else if (arg == L"--max" || arg == L"--tail") {
      long high = arg == L"--max" ? long(kMaxDrawnItems) : 10000;
      if (!hasValue || !ParseCount(argv[++i], 1, high, arg == L"--max" ? args.max : args.tail)) {
        args.error = arg + L" needs a number from 1 to " + std::to_wstring(high);
        return args;
      }
    } else if (arg.size() > 2 && arg.compare(0, 2, L"--") == 0) {
      args.error = L"unknown option " + arg;
      return args;
    } else {
      args.operands.push_back(arg);
    }
  }
  return args;
}

// Paths from a file, one a line, UTF-8 (a UTF-8 byte-order mark is skipped).
bool ReadPathList(const std::wstring& file, std::vector<std::wstring>& paths, std::wstring& error) {
  ssio::UniqueHandle handle(CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!handle) {
    error = L"cannot open " + file + L": " + ErrorText(GetLastError());
    return false;
  }
  LARGE_INTEGER size = {};
  // A list of paths is small; refuse anything that is clearly not one.
  if (!GetFileSizeEx(handle.Get(), &size) || size.QuadPart > 64 * 1024 * 1024) {
    error = file + L" is not a list of paths (over 64 MiB)";
    return false;
  }
  std::string bytes(size_t(size.QuadPart), '\0');
  DWORD got = 0;
  if (!bytes.empty() && !ReadFile(handle.Get(), &bytes[0], DWORD(bytes.size()), &got, nullptr)) {
    error = L"cannot read " + file + L": " + ErrorText(GetLastError());
    return false;
  }
  bytes.resize(got);
  size_t from = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  while (from < bytes.size()) {
    size_t end = bytes.find('\n', from);
    if (end == std::string::npos) end = bytes.size();
    std::string line = bytes.substr(from, end - from);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    from = end + 1;
    if (line.empty()) continue;
    int length = MultiByteToWideChar(CP_UTF8, 0, line.data(), int(line.size()), nullptr, 0);
    std::wstring path(size_t(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, line.data(), int(line.size()), &path[0], length);
    paths.push_back(path);
  }
  return true;
}

class Run {
 public:
  explicit Run(const Arguments& args) : m_args(args) {
    if (m_args.json) {
      m_json.BeginObject();
      m_json.String("tool", L"SyncOverlayDoctor");
      m_json.String("version", ModuleVersionText());
      m_json.String("command", m_args.command);
    }
  }

  JsonWriter& Json() { return m_json; }
  bool JsonMode() const { return m_args.json; }

  // Ends the run: the JSON object's last field, and the exit code.
  int Finish(int exitCode, const std::wstring& error = std::wstring()) {
    if (!error.empty()) PrintError(L"SyncOverlayDoctor: " + error + L"\n");
    if (m_args.json) {
      if (!error.empty()) m_json.String("error", error);
      m_json.Number("exitCode", exitCode);
      m_json.EndObject();
      std::string text = m_json.Text() + "\n";
      std::fwrite(text.data(), 1, text.size(), stdout);
    }
    std::fflush(stdout);
    return exitCode;
  }

 private:
  const Arguments& m_args;
  JsonWriter m_json;
};

int Slots(Run& run) {
  SlotsReport report = MakeSlotsReport(HKEY_LOCAL_MACHINE);
  if (run.JsonMode())
    WriteSlots(report, run.Json());
  else
    PrintSlots(report);
  return run.Finish(report.findings.empty() ? 0 : 1);
}

int Why(Run& run, const Arguments& args) {
  std::vector<std::wstring> paths = args.operands;
  std::wstring top;
  if (!args.from.empty()) {
    std::wstring error;
    if (!ReadPathList(args.from, paths, error)) return run.Finish(2, error);
  }
  if (!args.tree.empty()) {
    DWORD attributes = GetFileAttributesW(args.tree.c_str());
    if (args.tree.size() > kMaxPathChars || attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
      return run.Finish(2, L"--tree needs an existing folder: " + args.tree.substr(0, 260));
    top = args.tree;
    size_t total = 0;
    std::vector<std::wstring> items = CollectTree(top, size_t(-1), total);
    paths.insert(paths.end(), items.begin(), items.end());
  }
  if (paths.empty()) return run.Finish(2, L"why needs at least one path (or --tree FOLDER, --from FILE)");

  WhyCommand why;
  int exitCode = 0;
  if (run.JsonMode()) {
    why.WriteSetting(run.Json());
    run.Json().BeginArray("items");
  } else {
    why.PrintSetting();
    if (!top.empty()) Print(L"\nitem                                 Done RO RW (COM answers; ! differs from this module's code)  shown  why\n");
  }
  for (const std::wstring& path : paths) {
    ItemWhy item = why.Explain(path);
    exitCode = std::max(exitCode, item.exitCode);
    if (run.JsonMode())
      why.Write(item, run.Json());
    else if (!top.empty())
      why.PrintLine(item, top);
    else
      why.Print(item);
    if (item.exitCode == 2) PrintError(L"SyncOverlayDoctor: " + item.findings.front() + L"\n");
  }
  if (run.JsonMode()) run.Json().EndArray();
  return run.Finish(exitCode);
}

int Log(Run& run, const Arguments& args) {
  LogReport report = MakeLogReport(int(args.tail));
  if (run.JsonMode())
    WriteLog(report, run.Json());
  else
    PrintLog(report);
  return run.Finish(0);
}

int Render(Run& run, const Arguments& args) {
  if (args.operands.size() != 1 || args.out.empty())
    return run.Finish(2, L"render needs one FOLDER and --out FILE.png");
  const std::wstring& folder = args.operands.front();
  DWORD attributes = folder.size() > kMaxPathChars ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
    return run.Finish(2, L"not an existing folder: " + folder.substr(0, 260));
  std::vector<RegisteredHandler> handlers = CreateRegisteredHandlers();
  RenderReport report = RenderFolder(folder, args.out, size_t(args.max), handlers);
  if (run.JsonMode())
    WriteRender(report, run.Json());
  else
    PrintRender(report);
  if (FAILED(report.written)) return run.Finish(2, L"cannot write " + args.out + L": " + Hex(report.written));
  return run.Finish(report.findings.empty() ? 0 : 1);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  SetConsoleOutputCP(CP_UTF8);
  Arguments args = Parse(argc, argv);
  if (args.command == L"--help" || args.command == L"-h" || args.command == L"/?" || args.command == L"help") {
    Print(kUsage);
    return 0;
  }
  if (args.command == L"--version") {
    Print(std::wstring(L"SyncOverlayDoctor ") + ModuleVersionText() + L"\n");
    return 0;
  }
  Run run(args);
  if (!args.error.empty()) {
    if (!args.json) PrintError(kUsage);
    return run.Finish(2, args.error);
  }
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return run.Finish(2, L"COM does not start");
  int exitCode;
  if (args.command == L"slots")
    exitCode = Slots(run);
  else if (args.command == L"why")
    exitCode = Why(run, args);
  else if (args.command == L"log")
    exitCode = Log(run, args);
  else if (args.command == L"render")
    exitCode = Render(run, args);
  else {
    if (!args.json) PrintError(kUsage);
    exitCode = run.Finish(2, L"unknown command " + args.command);
  }
  CoUninitialize();
  return exitCode;
}
