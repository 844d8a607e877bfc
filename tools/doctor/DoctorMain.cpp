// SyncOverlayDoctor: answers "why does this item have no overlay, and what
// do I do about it?" from the module's own decisions, the registry as
// Explorer reads it, and the handlers created through COM.
// Exit codes: 0 nothing needs doing, 1 something needs doing, 2 bad usage
// or input. The commands and the JSON fields are documented in doctor.md.
#include <windows.h>
#include <objbase.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "doctor/Bounded.h"
#include "doctor/Bundle.h"
#include "doctor/CommandLine.h"
#include "doctor/Console.h"
#include "doctor/ExplorerBitness.h"
#include "doctor/Json.h"
#include "doctor/LogReport.h"
#include "doctor/OurHandlers.h"
#include "doctor/OutputFile.h"
#include "doctor/PathInput.h"
#include "doctor/Render.h"
#include "doctor/ShareWatch.h"
#include "doctor/Slots.h"
#include "doctor/Why.h"
#include "doctor/WorkerProcess.h"

namespace {

using namespace ssio::doctor;

// A tree larger than this is refused unless --max-items says otherwise:
// under Wine each item costs about a millisecond.
constexpr long kDefaultTreeItems = 100000;

const wchar_t kUsageTail[] =
    L"Exit code: 0 nothing needs doing, 1 something needs doing (each FINDING says what), 2 bad usage or input.\n"
    L"--json prints one JSON object: {tool, version, command, ..., exitCode}.\n"
    L"Documentation: doctor.md in the release folder, beside x86\\ and x64\\ (docs/doctor.md in the sources).\n";

// Ends a run: the JSON object's last fields, and the exit code.
class Run {
 public:
  // Opens the JSON object with the fields that every command shares; the command adds its own, and
  // Finish closes it. The command name is the one typed, so a usage error can still show it.
  explicit Run(const Invocation& args) : m_json(args.json) {
    if (m_json) {
      m_writer.BeginObject();
      m_writer.String("tool", L"SyncOverlayDoctor");
      m_writer.String("version", ModuleVersionText());
      m_writer.String("command", args.commandName);
    }
  }

  // The object is open in JSON mode alone, so callers ask JsonMode before they write here.
  JsonWriter& Json() { return m_writer; }
  bool JsonMode() const { return m_json; }

  // Call it once, as the last step of a run. The JSON text is held back until here, so a run that
  // is handed to another process before Finish has put nothing on standard output. An error goes
  // to standard error in both modes and also into the object.
  int Finish(int exitCode, const std::wstring& error = std::wstring()) {
    if (!error.empty()) PrintError(L"SyncOverlayDoctor: " + Visible(error) + L"\n");
    if (m_json) {
      if (!error.empty()) m_writer.String("error", error);
      m_writer.Number("exitCode", exitCode);
      m_writer.EndObject();
      std::string text = m_writer.Text() + "\n";
      std::fwrite(text.data(), 1, text.size(), stdout);
    }
    std::fflush(stdout);
    return exitCode;
  }

 private:
  bool m_json;
  JsonWriter m_writer;
};

// Whether a run may ask a network share: a path on one, or a list whose
// paths are not known yet.
bool MayAskShares(const Invocation& args) {
  // The list has not been read yet, so it is taken to hold a share path.
  if (!args.Text(L"--from").empty()) return true;
  std::vector<std::wstring> paths = args.operands;
  paths.push_back(args.Text(L"--tree"));
  for (const std::wstring& path : paths)
    if (!path.empty() && !ShareWatch::ShareOf(ExplorerForm(path)).empty()) return true;
  return false;
}

// A folder that cannot be used, in plain words rather than an error number.
std::wstring NoFolderText(const std::wstring& what, const std::wstring& path, DWORD error) {
  // Long paths are cut to 260 characters to keep the message readable.
  std::wstring shown = path.substr(0, 260);
  // ERROR_SUCCESS means that the attributes were read but belong to something other than a folder;
  // the callers come here after testing for that.
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_SUCCESS)
    return what + L": " + shown + (error == ERROR_SUCCESS ? L" is a file, not a folder" : L" does not exist");
  if (error == ERROR_ACCESS_DENIED) return what + L": " + shown + L" cannot be opened (access is denied)";
  return what + L": " + shown + L": " + ErrorText(error);
}

// Reports the overlay entries and gives 1 when there are findings. With --fix-ours it takes the
// list, removes our older entries and takes the list again. In JSON the first list stands at the
// top level and the second one under "after".
int Slots(Run& run, const Invocation& args) {
  SlotsReport report = MakeSlotsReport(HKEY_LOCAL_MACHINE);
  if (!args.Has(L"--fix-ours")) {
    if (run.JsonMode())
      WriteSlots(report, run.Json());
    else
      PrintSlots(report);
    return run.Finish(report.findings.empty() ? 0 : 1);
  }
  std::vector<Removal> removals = RemoveOlderOurs(HKEY_LOCAL_MACHINE, report);
  // The list as it is now: what the fix left decides.
  SlotsReport after = MakeSlotsReport(HKEY_LOCAL_MACHINE);
  if (run.JsonMode()) {
    WriteSlots(report, run.Json());
    WriteRemovals(removals, run.Json());
    run.Json().BeginObject("after");
    WriteSlots(after, run.Json());
    run.Json().EndObject();
  } else {
    PrintSlots(report);
    PrintRemovals(removals);
    Print(L"\nAfter the fix:\n");
    PrintSlots(after);
  }
  // A removal that failed keeps the exit code at 1, even if the new list has no findings.
  bool failed = std::any_of(removals.begin(), removals.end(), [](const Removal& r) { return r.error != ERROR_SUCCESS; });
  return run.Finish(after.findings.empty() && !failed ? 0 : 1);
}

// Progress on standard error once a tree takes more than a second: how
// far, how long so far and at what rate.
class Progress {
 public:
  explicit Progress(size_t total) : m_total(total), m_start(GetTickCount64()) {}
  void Step(size_t done) {
    ULONGLONG now = GetTickCount64();
    // Quiet during the first second, then at most one line a second. m_last starts at 0, so the
    // first line is not held back by the second test.
    if (now - m_start < 1000 || now - m_last < 1000) return;
    m_last = now;
    const ULONGLONG elapsed = now - m_start;
    // The carriage return rewrites the same console line, and the spaces at its end cover what a
    // longer one left. 2500 items after 2000 ms show as 2 s and 1250 items/s.
    PrintError(L"\r" + std::to_wstring(done) + L" of " + std::to_wstring(m_total) + L" items, " +
               std::to_wstring(elapsed / 1000) + L" s, " + std::to_wstring(done * 1000 / (elapsed ? elapsed : 1)) +
               L" items/s   ");
    m_shown = true;
  }
  ~Progress() {
    if (m_shown) PrintError(L"\n");
  }

 private:
  size_t m_total;
  ULONGLONG m_start, m_last = 0;
  bool m_shown = false;
};

// Collects paths from the operands, the list file and the tree, in that order, and then explains
// them one by one. Results are written as they come, so a long run shows its lines along the way
// in text mode. The exit code is the worst one met.
int Why(Run& run, const Invocation& args) {
  std::vector<std::wstring> paths;
  for (const std::wstring& operand : args.operands) paths.push_back(ExplorerForm(operand));
  std::wstring from = args.Text(L"--from");
  if (!from.empty()) {
    std::wstring error;
    std::vector<std::wstring> listed;
    if (!ReadPathList(from, listed, error)) return run.Finish(2, error);
    for (const std::wstring& path : listed) paths.push_back(ExplorerForm(path));
  }
  std::wstring top = args.Text(L"--tree");
  // The tree's items come with the attributes their listing saw.
  std::vector<DWORD> known;
  if (!top.empty()) {
    top = ExplorerForm(top);
    DWORD attributes = INVALID_FILE_ATTRIBUTES, error = ERROR_SUCCESS;
    std::wstring share;
    // A path that is too long, or whose share does not answer, leaves answered false. It is then
    // not refused here but goes on to be listed as an item.
    bool answered = top.size() <= kMaxPathChars && BoundedAttributes(top, attributes, error, share);
    // A folder on a share that does not answer is an item that says so.
    if (answered && (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)))
      return run.Finish(2, NoFolderText(L"--tree needs an existing folder", top, error));
    size_t limit = size_t(args.Count(L"--max-items", kDefaultTreeItems));
    size_t total = 0;
    std::vector<std::wstring> items = CollectTree(top, limit, total, &known);
    // Refused as a whole rather than cut short, since a summary over part of a tree would mislead.
    if (total > limit)
      return run.Finish(2, L"the tree " + top.substr(0, 260) + L" holds more than " + std::to_wstring(limit) +
                               L" items (the default bound is " + std::to_wstring(kDefaultTreeItems) +
                               L"): ask about a smaller folder, or raise the bound with --max-items N");
    // known must line up with paths by index. Operands and listed paths come first and have no
    // attributes yet, so they get the invalid mark: two operands and three tree items make five
    // entries, the first two invalid.
    known.insert(known.begin(), paths.size(), INVALID_FILE_ATTRIBUTES);
    paths.insert(paths.end(), items.begin(), items.end());
  }
  if (paths.empty()) return run.Finish(2, L"why needs at least one path (or --tree FOLDER, --from FILE)");

  WhyCommand why;
  // A finding about the setup as a whole counts even when no item has one of its own.
  int exitCode = why.Findings().empty() ? 0 : 1;
  if (run.JsonMode()) {
    why.WriteSetting(run.Json());
    run.Json().BeginArray("items");
  } else {
    why.PrintSetting();
    if (!top.empty()) Print(L"\nitem                                 Done RO RW (! the installed module answers otherwise)  shown  why\n");
  }
  TreeSummary summary;
  Progress progress(paths.size());
  for (size_t i = 0; i < paths.size(); ++i) {
    // Without --tree the known list is empty, hence the test of the index. An item without known
    // attributes goes to the form of Explain that takes the path alone.
    bool listed = i < known.size() && known[i] != INVALID_FILE_ATTRIBUTES;
    ItemWhy item = listed ? why.Explain(paths[i], known[i]) : why.Explain(paths[i]);
    // The larger code wins: 2 for bad input over 1 for something to do, over 0.
    exitCode = std::max(exitCode, item.exitCode);
    if (!top.empty()) summary.Add(item);
    if (run.JsonMode())
      why.Write(item, run.Json());
    else if (!top.empty())
      why.PrintLine(item, top);
    else
      why.Print(item);
    // Relies on an item with exit code 2 having at least one finding.
    if (item.exitCode == 2) PrintError(L"SyncOverlayDoctor: " + Visible(FindingText(item.findings.front())) + L"\n");
    progress.Step(i + 1);
  }
  if (run.JsonMode()) {
    run.Json().EndArray();
    if (!top.empty()) summary.Write(run.Json());
  } else if (!top.empty()) {
    summary.Print(why.Findings());
  }
  return run.Finish(exitCode);
}

// Gives 0 whatever the log holds, because this command reports and does not judge. Without --tail
// the line count is 0.
int Log(Run& run, const Invocation& args) {
  LogReport report = MakeLogReport(int(args.Count(L"--tail", 0)));
  if (run.JsonMode())
    WriteLog(report, run.Json());
  else
    PrintLog(report);
  return run.Finish(0);
}

int Render(Run& run, const Invocation& args) {
  std::wstring out = args.Text(L"--out");
  // The parser already insists on --out, but it accepts an empty value, which is caught here.
  if (out.empty()) return run.Finish(2, L"render needs --out FILE.png");
  // The command's row asks for exactly one operand, so front() has one to return.
  std::wstring folder = ExplorerForm(args.operands.front());
  DWORD attributes = INVALID_FILE_ATTRIBUTES, error = ERROR_SUCCESS;
  std::wstring share;
  bool answered = folder.size() <= kMaxPathChars && BoundedAttributes(folder, attributes, error, share);
  if (answered && (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)))
    return run.Finish(2, NoFolderText(L"not an existing folder", folder, error));
  // The same judgement as why: what each item shows, and the findings.
  WhyCommand why;
  RenderReport report = RenderFolder(folder, ExplorerForm(out), size_t(args.Count(L"--max", long(kDefaultDrawnItems))),
                                     why, args.Has(L"--hidden"));
  if (run.JsonMode())
    WriteRender(report, run.Json());
  else
    PrintRender(report);
  // A picture that could not be written ends with 2, whatever the items' own exit code was. The
  // error is an HRESULT, so the Win32 codes are converted before they are compared.
  if (FAILED(report.written)) {
    std::wstring why = report.written == HRESULT_FROM_WIN32(kOutputIsLink)
                           ? L"it, or a folder on the way to it, is a link (or a file with more than one name), which "
                             L"the doctor does not write through"
                       : report.written == HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND) ||
                               report.written == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)
                           ? L"its folder does not exist"
                       : report.written == HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED)  ? L"access is denied"
                                                                                     : Hex(report.written);
    return run.Finish(2, L"cannot write " + out + L": " + why);
  }
  return run.Finish(report.exitCode);
}

// Gathers the files first and writes them afterwards, so a failed write is told apart from what
// the reports say. Findings inside the bundle do not change the exit code: it is 0 once the bundle
// is written.
int Bundle(Run& run, const Invocation& args) {
  std::wstring out = args.Text(L"--out");
  if (out.empty()) return run.Finish(2, L"bundle needs --out FILE.zip or --out NEW-FOLDER");
  std::vector<std::wstring> paths;
  for (const std::wstring& operand : args.operands) paths.push_back(ExplorerForm(operand));
  std::vector<BundleFile> files = GatherBundle(paths);
  out = ExplorerForm(out);
  DWORD error = WriteBundle(out, files, args.Has(L"--force"));
  // Written before the error is looked at, so the JSON of a failed run also names the target and
  // the files meant for it.
  if (run.JsonMode()) {
    run.Json().String("out", out);
    run.Json().BeginArray("files");
    for (const BundleFile& file : files) run.Json().String(file.name);
    run.Json().EndArray();
  }
  if (error != ERROR_SUCCESS) {
    // An existing folder and an existing file arrive as different codes, and --force is offered
    // for the file alone, since a folder is not replaced.
    std::wstring why = error == kOutputIsLink ? L"it, or a folder on the way to it, is a link, which the doctor does "
                                                L"not write through"
                       : error == ERROR_ALREADY_EXISTS ? L"it exists: give a new folder name or a .zip file"
                       : error == ERROR_FILE_EXISTS    ? L"it exists: give another name, or --force to replace it"
                       : error == ERROR_PATH_NOT_FOUND || error == ERROR_FILE_NOT_FOUND ? L"its folder does not exist"
                                                       : ErrorText(error);
    return run.Finish(2, L"cannot write " + out + L": " + why);
  }
  if (!run.JsonMode())
    Print(L"wrote " + out + L" (" + std::to_wstring(files.size()) +
          L" files: what the doctor says, versions and our registry entries; no file contents): send it to support\n");
  return run.Finish(0);
}

using Runner = int (*)(Run&, const Invocation&);

// Ties a row of the command table to the function that carries it out, so parsing, usage text and
// dispatch follow from one entry.
struct Command {
  CommandSpec spec;
  Runner run;
};

const std::vector<Command>& Commands() {
  // The spec stores a bare pointer to this text. Being static, and made before the table, it lives
  // as long as the table does.
  static const std::wstring slotsSummary =
      L"overlay identifiers in Explorer's order, both registry views, with the cut-off after " +
      std::to_wstring(kUsableSlots);
  // The option names here are looked up again as plain strings in the functions above, so a
  // renamed option has to be changed in both places. The same goes for the defaults written out in
  // the help texts, such as 100000, which repeat constants.
  static const std::vector<Command> commands = {
      {{L"slots", L"", 0, 0, slotsSummary.c_str(),
        {{L"--fix-ours", OptionKind::kFlag, L"", 0, 0,
          L"remove entries of older Veltaro Sync versions (and nothing else); needs an administrator"}}},
       Slots},
      {{L"why", L"PATH...", 0, -1,
        L"each handler's answer and the first check that declined, beside the installed module's, and what to do",
        {{L"--tree", OptionKind::kText, L"FOLDER", 0, 0, L"FOLDER itself and every item below it, with a summary"},
         {L"--from", OptionKind::kText, L"FILE", 0, 0, L"paths from FILE, one a line (UTF-8 or UTF-16)"},
         {L"--max-items", OptionKind::kCount, L"N", 1, 10000000,
          L"the most items --tree takes (default 100000)"},
         {kOwnBitnessFlag, OptionKind::kFlag, L"", 0, 0,
          L"answer with this doctor's own module even where Explorer's is of the other bitness"}}},
       Why},
      {{L"log", L"", 0, 0, L"the log switch, the log file and what keeping it costs",
        {{L"--tail", OptionKind::kCount, L"N", 1, 10000, L"the log's last N lines"}}},
       Log},
      {{L"render", L"FOLDER", 1, 1,
        L"a PNG of FOLDER's items at 16, 32 and 48 px with our overlays",
        {{L"--out", OptionKind::kText, L"FILE.png", 0, 0, L"where to write the picture (never through a link)", true},
         {L"--max", OptionKind::kCount, L"N", 1, long(kMaxDrawnItems), L"the most items drawn (default 100)"},
         {L"--hidden", OptionKind::kFlag, L"", 0, 0, L"draw hidden items too"},
         {kOwnBitnessFlag, OptionKind::kFlag, L"", 0, 0, L"draw with this doctor's own module"}}},
       Render},
      {{L"bundle", L"[PATH...]", 0, -1,
        L"one file for support: slots, why over the PATHs, the log's state and tail, versions, our registry entries",
        {{L"--out", OptionKind::kText, L"FILE.zip", 0, 0, L"a .zip file, or a new folder, to write (never through a link)", true},
         {L"--force", OptionKind::kFlag, L"", 0, 0, L"replace an existing .zip file"}}},
       Bundle},
  };
  return commands;
}

// Copies the specs, so a pointer into this table is not a pointer into Commands().
std::vector<CommandSpec> Table() {
  std::vector<CommandSpec> table;
  for (const Command& command : Commands()) table.push_back(command.spec);
  return table;
}

}  // namespace

// Goes from the cheapest answer to the dearest: help and version, usage errors, then a hand-over
// to the 64-bit doctor, then one to a worker process, and last the command in this process. Each
// hand-over returns a negative code when it did not work, and the run then carries on here.
int wmain(int argc, wchar_t** argv) {
  // Print writes UTF-8 bytes, which a console would otherwise show in its own code page.
  SetConsoleOutputCP(CP_UTF8);
  const std::vector<CommandSpec> table = Table();
  std::wstring first = argc > 1 ? argv[1] : L"";
  // Tested before parsing, because the parser would report these words as unknown commands.
  if (first == L"--help" || first == L"-h" || first == L"/?" || first == L"help") {
    Print(UsageText(table, kUsageTail));
    return 0;
  }
  if (first == L"--version" && argc == 2) {
    Print(std::wstring(L"SyncOverlayDoctor ") + ModuleVersionText() + L"\n");
    return 0;
  }
  Invocation args = ParseCommandLine(table, argc, argv);
  Run run(args);
  // This return must come before the code below, which reads args.command: the pointer is null
  // when no known command was given.
  if (!args.error.empty()) {
    if (!args.json) PrintError(UsageText(table, kUsageTail));
    return run.Finish(2, args.error);
  }
  // The handlers' answers are the module's of Explorer's bitness: on 64-bit
  // Windows an x86 doctor hands why and render to the x64 one.
  bool asksModules = std::wstring(args.command->name) == L"why" || std::wstring(args.command->name) == L"render";
  // A worker was itself started by a doctor. It skips both hand-overs, or it would start another
  // process in its turn.
  const bool worker = IsWorker();
  if (asksModules && !worker && !args.Has(kOwnBitnessFlag) && RunsBesideA64BitExplorer()) {
    std::wstring doctor = FindExplorersDoctor();
    if (!doctor.empty()) {
      // Standard error carries this note, so the other doctor's report is not mixed with it. JSON
      // runs leave it out.
      if (!args.json) PrintError(L"SyncOverlayDoctor: Explorer is 64-bit here: asking " + doctor + L"\n");
      int exitCode = RunExplorersDoctor(doctor);
      if (exitCode >= 0) return exitCode;
    }
  }
  // What may meet a share that stopped answering runs in a worker process,
  // which this one does not wait to end.
  const bool asksShares = asksModules || std::wstring(args.command->name) == L"bundle";
  if (asksShares && !worker && MayAskShares(args)) {
    int exitCode = RunInWorker();
    // The worker has already printed the report, so this process ends with the worker's code and
    // does not call Finish, which would print a second object.
    if (exitCode >= 0) EndProcess(exitCode);
  }
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return run.Finish(2, L"COM does not start");
  // Stays at 2 if no row matches. Rows are compared by name because args.command points into the
  // copied table and not into Commands().
  int exitCode = 2;
  for (const Command& command : Commands())
    if (std::wstring(command.spec.name) == args.command->name)
      exitCode = command.run(run, args);
  // Has to come before EndProcess, as nothing after that call runs.
  CoUninitialize();
  // Without waiting for a call still blocked on a share that stopped
  // answering, which ExitProcess would.
  EndProcess(exitCode);
}
