// What Explorer pays per item: all three handlers of the built module asked
// about every item of a tree as a user browsing their sync folders sees it
// (files inside sync folders as common as plain ones, at depths 1 to 6, and
// roots of every type), with the log off, against two references timed bare
// in the same run:
//   true minimum     the fewest system calls with which any correct
//                    implementation can know the answer, whatever our design
//                    does: an ordinary item costs each folder handler one
//                    failed open (of its record) and the Done search one
//                    attribute query a level (of .sync\ID); a hit, a root or
//                    a file inside a sync folder, reads the root's record
//                    with one create, one read and one close; the user name
//                    and the switch only where the answer needs them; a
//                    placeholder or a short path costs the Done handler
//                    nothing. It never moves with the module's design.
//   checks in order  the calls made when every check runs in its listed order
//                    (record read, then root test; the Done switch before
//                    the placeholder test), for comparison.
// Both references form their paths before they are timed and know the
// tree from how it was made, not from the module's probes; ours forms them
// on every call, as in Explorer. Each round times ours and the references
// per kind of item, in rotating order; figures are medians over rounds with
// their spread (lowest-highest). An untimed pass counts what the module asks
// of the system (its imports, and the native calls it reaches through
// GetProcAddress, creates apart) and its in-process helper calls, against
// the minimum's calls and creates.
// Then the Done decision alone by depth below a sync folder root.
//
// With --share, instead: the network rows, on the test share of
// tests/support/TestShare.h (run through bench/run-share-bench.sh). 200
// items of the same kinds on a share that answers each file-system
// operation after kShareDelayMs, per handler: the module's calls to the
// share per item (round trips) against the true minimum's, the operations
// the share saw beside them (Wine's cost: it looks every name up without
// regard to case, so one call is tens of operations), the time per item
// and for all 200; then the same 200 items on the share dead.
//   overlay-bench [--rounds N] [--csv depth.csv] [--share]
#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "fs/FolderRelative.h"
#include "log/SettingsRoot.h"
#include "support/ImportTrace.h"
#include "support/ModuleUnderTest.h"
#include "support/RedirectedHive.h"
#include "support/ScratchDir.h"
#include "support/SyncTree.h"
#include "support/TestShare.h"

namespace {

using namespace ssio::test;
using ssio::kSettingsKey;

constexpr size_t kTreeItems = 4000;
// Roots of each type (read-write and read-only of the user, another user's,
// Done marks off), and as many plain folders beside them.
constexpr int kRootsPerType = 10;
constexpr int kMaxDepth = 6;
constexpr int kHandlers = 3;
const int kFolderKinds[] = {2, 1};
const char* const kHandlerNames[] = {"read-write", "read-only", "Done"};

volatile DWORD g_keep;
// The bare references' file-system calls (the round trips on a share) and
// creates among them.
long g_bareFileCalls = 0;
long g_bareCreates = 0;

double Now() {
  static LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER counter;
  QueryPerformanceCounter(&counter);
  return double(counter.QuadPart) / double(frequency.QuadPart);
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  size_t n = values.size();
  return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Spread {
  double median, low, high;
};

Spread SpreadOf(const std::vector<double>& values) {
  return {Median(values), *std::min_element(values.begin(), values.end()),
          *std::max_element(values.begin(), values.end())};
}

// What the tree's maker knows about a sync folder root.
struct RootFacts {
  int type = 0;
  bool mode = false;
  bool mine = false;
};

enum Kind {
  kOrdinaryFile,
  kOrdinaryFolder,
  kPlaceholder,
  kFileInSyncFolder,
  kFileNotMarked,
  kRootReadWrite,
  kRootReadOnly,
  kRootTheirs,
  kRootDoneOff,
  kKinds,
};
const char* const kKindNames[] = {"ordinary file",        "ordinary folder",        ".qvph file",
                                  "file in my sync fold.", "file, sync, not marked", "root read-write, mine",
                                  "root read-only, mine",  "root, another user's",   "root, Done marks off"};

// One item with every path the references need, formed in advance.
struct Item {
  std::wstring path;
  Kind kind;
  bool isFile = false;
  bool isRoot = false;
  RootFacts own;                     // when isRoot
  std::wstring record;               // path\.sync\ID:_TYPE
  std::wstring id;                   // path\.sync\ID
  std::vector<std::wstring> probes;  // the Done search's .sync\ID paths, nearest first
  bool hasRoot = false;              // a root above the item
  RootFacts above;
  std::wstring rootRecord;           // the root's .sync\ID:_TYPE
};

// Every folder above path down to the nearest root (rootLength) or the
// drive, as folder\.sync\ID.
std::vector<std::wstring> ProbesAbove(const std::wstring& path, size_t rootLength) {
  std::vector<std::wstring> probes;
  for (size_t cut = path.rfind(L'\\'); cut != std::wstring::npos && cut >= 2; cut = path.rfind(L'\\', cut - 1)) {
    probes.push_back(path.substr(0, cut) + L"\\.sync\\ID");
    if (cut == rootLength || cut == 2) break;
  }
  return probes;
}

Item MakeItem(const std::wstring& path, Kind kind, bool isFile, const std::wstring* root, const RootFacts& facts) {
  Item item;
  item.path = path;
  item.kind = kind;
  item.isFile = isFile;
  item.record = path + L"\\.sync\\ID:_TYPE";
  item.id = path + L"\\.sync\\ID";
  if (root != nullptr && *root == path) {
    item.isRoot = true;
    item.own = facts;
  }
  if (root != nullptr && *root != path) {
    item.hasRoot = true;
    item.above = facts;
    item.rootRecord = *root + L"\\.sync\\ID:_TYPE";
  }
  item.probes = ProbesAbove(path, item.hasRoot ? root->size() : 0);
  return item;
}

// The bare system calls. Each returns how many calls it made;
// g_bareFileCalls counts the calls that reach the file system (the share
// rows compare them with the module's) and g_bareCreates the creates.

// The record opened by path and read: one create, one read (a record of a
// few dozen bytes is read whole, no size query), one close. An ordinary
// item's failed open is all it costs.
int RecordBare(const std::wstring& record) {
  g_bareFileCalls += 1;
  g_bareCreates += 1;
  HANDLE h = CreateFileW(record.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (h == INVALID_HANDLE_VALUE) return 1;
  g_bareFileCalls += 2;  // the read and the close
  char buffer[1024];
  DWORD got = 0;
  ReadFile(h, buffer, sizeof buffer, &got, nullptr);
  CloseHandle(h);
  g_keep = got;
  return 3;
}

int SwitchBare() {
  HKEY key;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return 1;
  DWORD value = 0, size = sizeof value;
  RegQueryValueExW(key, L"EnableOverlay", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size);
  RegCloseKey(key);
  g_keep = value;
  return 3;
}

int UserBare() {
  wchar_t name[256];
  DWORD size = 256;
  GetUserNameW(name, &size);
  g_keep = size;
  return 1;
}

int AttributesBare(const std::wstring& path) {
  g_bareFileCalls += 1;
  g_keep = GetFileAttributesW(path.c_str());
  return 1;
}

bool IsPlaceholderName(const std::wstring& path) {
  size_t dot = path.find_last_of(L".\\");
  return dot != std::wstring::npos && path[dot] == L'.' && path.compare(dot + 1, std::wstring::npos, L"qvph") == 0;
}

// True minimum, folder handlers: the record decides an ordinary item (its
// open fails) and a root of another type; a root of the handler's type
// takes the user name, and the switch when it is the user's.
int FolderMinimum(const Item& f, int kind) {
  int calls = RecordBare(f.record);
  if (f.isRoot && f.own.type == kind) {
    calls += UserBare();
    if (f.own.mine) calls += SwitchBare();
  }
  return calls;
}

// True minimum, Done: a short path and a placeholder need no call; then the
// item, the switch, one attribute query a level up to the nearest root, its
// record, the user, and the item once more.
int DoneMinimum(const Item& f) {
  if (f.path.size() < 5 || IsPlaceholderName(f.path)) return 0;
  int calls = AttributesBare(f.path);
  if (!f.isFile) return calls;
  calls += SwitchBare();
  for (const std::wstring& probe : f.probes) calls += AttributesBare(probe);
  if (!f.hasRoot) return calls;
  calls += RecordBare(f.rootRecord);
  if (!f.above.mode) return calls;
  calls += UserBare();
  if (f.above.mine) calls += AttributesBare(f.path);
  return calls;
}

// Every check in its listed order, folder handlers: record read, root test
// (an attribute query of ID), then type, user and switch.
int FolderInOrder(const Item& f, int kind) {
  int calls = RecordBare(f.record) + AttributesBare(f.id);
  if (!f.isRoot || f.own.type != kind) return calls;
  calls += UserBare();
  if (f.own.mine) calls += SwitchBare();
  return calls;
}

// Every check in its listed order, Done: the item, the length, the switch,
// then the placeholder test and the rest.
int DoneInOrder(const Item& f) {
  int calls = AttributesBare(f.path);
  if (!f.isFile || f.path.size() < 5) return calls;
  calls += SwitchBare();
  if (IsPlaceholderName(f.path)) return calls;
  for (const std::wstring& probe : f.probes) calls += AttributesBare(probe);
  if (!f.hasRoot) return calls;
  calls += RecordBare(f.rootRecord);
  if (!f.above.mode) return calls;
  calls += UserBare();
  if (f.above.mine) calls += AttributesBare(f.path);
  return calls;
}

int Minimum(int handler, const Item& f) { return handler < 2 ? FolderMinimum(f, kFolderKinds[handler]) : DoneMinimum(f); }
int InOrder(int handler, const Item& f) {
  return handler < 2 ? FolderInOrder(f, kFolderKinds[handler]) : DoneInOrder(f);
}

// One subtree of the bench tree, filled breadth first: every folder holds
// four files (every fourth folder's last one a .qvph placeholder) and two
// folders, until the subtree has its share of items or reaches the depth
// limit.
void FillSubtree(const std::wstring& top, const std::wstring* root, const RootFacts& facts, size_t share,
                 std::vector<Item>& items) {
  struct Pending {
    std::wstring path;
    int depth;
  };
  std::vector<Pending> queue{{top, 1}};
  size_t made = 0;
  for (size_t next = 0; next < queue.size() && made < share; ++next) {
    Pending folder = queue[next];
    for (int i = 0; i < 4 && made < share; ++i, ++made) {
      bool placeholder = i == 3 && next % 4 == 0;
      std::wstring file = folder.path + L"\\file" + std::to_wstring(i) + (placeholder ? L".qvph" : L".txt");
      WriteFileBytes(file, "x");
      Kind kind = placeholder          ? kPlaceholder
                  : root == nullptr    ? kOrdinaryFile
                  : facts.mode && facts.mine ? kFileInSyncFolder
                                       : kFileNotMarked;
      items.push_back(MakeItem(file, kind, true, root, facts));
    }
    if (folder.depth >= kMaxDepth) continue;
    for (int i = 0; i < 2 && made < share; ++i, ++made) {
      std::wstring sub = folder.path + L"\\folder" + std::to_wstring(i);
      CreateDirectoryW(sub.c_str(), nullptr);
      items.push_back(MakeItem(sub, kOrdinaryFolder, false, root, facts));
      queue.push_back({sub, folder.depth + 1});
    }
  }
}

// Least-squares slope of ys over 0, 1, 2, ...: the cost of one more level.
double Slope(const std::vector<double>& ys) {
  const double n = double(ys.size());
  double mx = (n - 1) / 2, my = 0;
  for (double y : ys) my += y / n;
  double num = 0, den = 0;
  for (size_t x = 0; x < ys.size(); ++x) {
    num += (double(x) - mx) * (ys[x] - my);
    den += (double(x) - mx) * (double(x) - mx);
  }
  return den > 0 ? num / den : 0;
}

struct Timing {
  std::vector<double> ours, inOrder, minimum;  // seconds per pass, by round
};

// One operation of the share costs this long. Wine turns each Windows call
// into 10 to 30 operations (a failed open about 26, an attribute query 12),
// so a call then takes 10 to 40 ms: a round trip over a VPN or a busy
// office link, where a Windows client makes one or a few per call.
constexpr unsigned kShareDelayMs = 1;
constexpr size_t kShareItems = 200;

// The true minimum's candidates on a share stop at the share's root, as
// the module's do (nothing above a share can be a sync folder root).
std::vector<std::wstring> ProbesWithin(const std::wstring& path, size_t rootLength, size_t floor) {
  std::vector<std::wstring> probes;
  for (size_t cut = path.rfind(L'\\'); cut != std::wstring::npos && cut >= floor; cut = path.rfind(L'\\', cut - 1)) {
    probes.push_back(path.substr(0, cut) + L"\\.sync\\ID");
    if (cut == rootLength || cut == floor) break;
  }
  return probes;
}

// The bench tree under top, about count items: rootsPerType read-write
// and read-only roots of owner, roots of another user and roots whose Done
// marks are off, each with a subtree, and as many plain folders with
// subtrees of the same size: half the items lie inside sync folders.
std::vector<Item> MakeBenchTree(const std::wstring& top, const std::string& owner, size_t count, int rootsPerType) {
  struct Subtree {
    const wchar_t* name;
    Kind rootKind;
    RootFacts facts;
    const char* recordOwner;  // null: no root
  };
  const Subtree subtrees[] = {
      {L"ReadWrite", kRootReadWrite, {2, true, true}, owner.c_str()},
      {L"ReadOnly", kRootReadOnly, {1, true, true}, owner.c_str()},
      {L"Theirs", kRootTheirs, {2, true, false}, "someone-else"},
      {L"DoneOff", kRootDoneOff, {2, false, true}, owner.c_str()},
  };
  const size_t types = sizeof subtrees / sizeof subtrees[0];
  std::vector<Item> items;
  const size_t share = count / (2 * types * size_t(rootsPerType)) - 1;
  for (int n = 0; n < rootsPerType; ++n) {
    for (const Subtree& s : subtrees) {
      for (bool plain : {false, true}) {
        std::wstring path = top + L"\\" + (plain ? L"Plain" : L"") + s.name + std::to_wstring(n);
        CreateDirectoryW(path.c_str(), nullptr);
        const std::wstring* root = plain ? nullptr : &path;
        if (root != nullptr) MakeSyncRoot(path, Record(s.facts.type, s.facts.mode, s.recordOwner));
        items.push_back(MakeItem(path, plain ? kOrdinaryFolder : s.rootKind, false, root, plain ? RootFacts{} : s.facts));
        FillSubtree(path, root, plain ? RootFacts{} : s.facts, share, items);
      }
    }
  }
  return items;
}

int ShareRows(const std::string& owner) {
  TestShare share;
  if (share.Status() != TestShare::State::kServes) {
    std::printf("overlay-bench --share: %s\n", Utf8(share.Why()).c_str());
    return share.Status() == TestShare::State::kBroken ? 1 : 0;
  }
  const std::vector<Item> made = MakeBenchTree(share.Local(), owner, kShareItems, 1);
  // The same items by their UNC names.
  std::vector<Item> items;
  for (const Item& m : made) {
    const std::wstring unc = share.Unc(m.path);
    std::wstring rootUnc;
    const std::wstring* root = nullptr;
    if (m.isRoot) root = &unc;
    if (m.hasRoot) {
      rootUnc = share.Unc(m.rootRecord.substr(0, m.rootRecord.size() - wcslen(L"\\.sync\\ID:_TYPE")));
      root = &rootUnc;
    }
    Item item = MakeItem(unc, m.kind, m.isFile, root, m.isRoot ? m.own : m.above);
    item.probes = ProbesWithin(unc, m.hasRoot ? rootUnc.size() : 0, share.Root().size());
    items.push_back(item);
  }
  const GUID* const clsids[kHandlers] = {&kRWClsid, &kROClsid, &kDoneClsid};

  // The answers on the local disk, to tell a right answer from a late "no".
  std::vector<std::vector<bool>> local(kHandlers);
  {
    ModuleUnderTest module;
    for (int h = 0; h < kHandlers; ++h) {
      ComRef<IShellIconOverlayIdentifier> handler = module.Handler(*clsids[h]);
      for (const Item& m : made) local[h].push_back(handler->IsMemberOf(m.path.c_str(), 0) == S_OK);
    }
  }
  const std::wstring modulePath = BuiltModulePath();
  auto waitUnloaded = [&] {
    for (int i = 0; i < 3000 && GetModuleHandleW(modulePath.c_str()) != nullptr; ++i) Sleep(10);
  };
  waitUnloaded();

  share.Delay(kShareDelayMs);
  std::printf("overlay-bench --share: %u items on %s, %u ms per operation of the share, log off\n",
              unsigned(items.size()), Utf8(share.Root()).c_str(), kShareDelayMs);
  std::printf("  %-10s %8s %11s %10s %10s %10s %10s %10s %10s %10s\n", "handler", "right", "calls/item",
              "min calls", "ops/item", "min ops", "ms/item", "min ms", "total s", "min tot s");
  double allOurs = 0, allMin = 0;
  for (int h = 0; h < kHandlers; ++h) {
    // A module of its own per handler: what one handler marks does not
    // change what the next one sees.
    ModuleUnderTest module;
    ComRef<IShellIconOverlayIdentifier> handler = module.Handler(*clsids[h]);
    if (!handler) return 1;
    int right = 0;
    long oursCalls = 0, oursOps = 0, minCalls = 0, minOps = 0;
    double ours = 0, min = 0;
    ImportTrace trace(module.Handle(), false);
    // In blocks, ours and the minimum in turns (A B, B A, ...), each
    // block's operations read from the share once it has settled.
    constexpr size_t kBlocks = 4;
    const size_t per = (items.size() + kBlocks - 1) / kBlocks;
    for (size_t b = 0; b < kBlocks; ++b) {
      const size_t first = b * per, last = std::min(items.size(), first + per);
      for (int step = 0; step < 2; ++step) {
        const bool oursNow = (step + int(b)) % 2 == 0;
        const ShareCounts before = share.SettledCounts(20);
        const long calls = trace.Count(CallKind::kFile);
        g_bareFileCalls = 0;
        const double start = Now();
        for (size_t i = first; i < last; ++i) {
          if (oursNow) right += (handler->IsMemberOf(items[i].path.c_str(), 0) == S_OK) == local[h][i];
          else Minimum(h, items[i]);
        }
        const double took = Now() - start;
        const long ops = share.SettledCounts(20).total - before.total;
        if (oursNow) {
          ours += took;
          oursOps += ops;
          oursCalls += trace.Count(CallKind::kFile) - calls;
        } else {
          min += took;
          minOps += ops;
          minCalls += g_bareFileCalls;
        }
      }
    }
    allOurs += ours;
    allMin += min;
    const double n = double(items.size());
    std::printf("  %-10s %4d/%-3u %11.2f %10.2f %10.1f %10.1f %10.2f %10.2f %10.2f %10.2f\n", kHandlerNames[h], right,
                unsigned(items.size()), oursCalls / n, minCalls / n, oursOps / n, minOps / n, ours * 1e3 / n,
                min * 1e3 / n, ours, min);
    handler.Reset();
  }
  waitUnloaded();
  std::printf("  all three: %.2f s for the %u items, the true minimum %.2f s\n", allOurs, unsigned(items.size()), allMin);

  // Dead: the share blocks every operation from before the first call.
  {
    ModuleUnderTest module;
    ComRef<IShellIconOverlayIdentifier> handlers[kHandlers] = {module.Handler(kRWClsid), module.Handler(kROClsid),
                                                                module.Handler(kDoneClsid)};
    ImportTrace trace(module.Handle(), false);
    const ShareCounts before = share.SettledCounts(20);
    share.Kill();
    double slowest = 0;
    const double start = Now();
    for (const Item& item : items) {
      for (int h = 0; h < kHandlers; ++h) {
        const double t = Now();
        handlers[h]->IsMemberOf(item.path.c_str(), 0);
        slowest = std::max(slowest, Now() - t);
      }
    }
    const double took = Now() - start;
    const ShareCounts after = share.SettledCounts(20);
    std::printf("  dead share: the three handlers on the %u items in %.3f s (slowest call %.0f ms); %ld calls of the "
                "module and %ld operations reached the share, %ld of them blocked; the true minimum blocks as long as "
                "the share does\n",
                unsigned(items.size()), took, slowest * 1e3, trace.Count(CallKind::kFile), after.total - before.total,
                after.blocked);
    share.AnswerAtOnce();
    for (auto& handler : handlers) handler.Reset();
  }
  waitUnloaded();
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  int rounds = 5;
  std::wstring csvPath;
  bool shareRows = false;
  for (int i = 1; i < argc; ++i) {
    std::wstring arg = argv[i];
    if (arg == L"--share") shareRows = true;
    else if (arg == L"--rounds" && i + 1 < argc) rounds = std::max(3, _wtoi(argv[++i]));
    else if (arg == L"--csv" && i + 1 < argc) csvPath = argv[++i];
  }

  // HKEY_CURRENT_USER redirected for this process, so the bench sets its
  // switches without touching the prefix's own settings.
  RedirectedHive currentUser(HKEY_CURRENT_USER);
  if (!currentUser.Ok()) {
    std::fprintf(stderr, "cannot redirect HKEY_CURRENT_USER\n");
    return 1;
  }
  SetDword(currentUser.Scratch(), kSettingsKey, L"EnableOverlay", 1);
  SetDword(currentUser.Scratch(), kSettingsKey, L"ShellExtLog", 0);
  if (shareRows) return ShareRows(UserNameUtf8());

  ModuleUnderTest module;
  if (!module.Loaded()) {
    std::fprintf(stderr, "SyncShellIconOverlay.dll not found next to the bench\n");
    return 1;
  }
  ComRef<IShellIconOverlayIdentifier> handlers[kHandlers] = {module.Handler(kRWClsid), module.Handler(kROClsid),
                                                              module.Handler(kDoneClsid)};
  if (!handlers[0] || !handlers[1] || !handlers[2]) {
    std::fprintf(stderr, "the module gave no handlers\n");
    return 1;
  }

  const std::string owner = UserNameUtf8();
  const ScratchDir scratch(L"ssio-overlay-bench");
  const std::wstring& top = scratch.Path();
  const std::vector<Item> items = MakeBenchTree(top, owner, kTreeItems, kRootsPerType);
  // Grouped by kind; a small group is passed over several times a round so
  // that its timing is not lost in the clock's noise.
  std::vector<std::vector<const Item*>> groups(kKinds);
  for (const Item& item : items) groups[item.kind].push_back(&item);
  int repeats[kKinds];
  for (int k = 0; k < kKinds; ++k) repeats[k] = groups[k].empty() ? 0 : int(std::max<size_t>(1, 400 / groups[k].size()));

  std::printf("overlay-bench: %u items under %s (depth up to %d), 3 handlers each, log off, %d rounds\n",
              unsigned(items.size()), Utf8(top).c_str(), kMaxDepth, rounds);

  // timings[h][k]: per pass over the group's items.
  Timing timings[kHandlers][kKinds];
  for (int round = 0; round <= rounds; ++round) {
    for (int h = 0; h < kHandlers; ++h) {
      for (int k = 0; k < kKinds; ++k) {
        const std::vector<const Item*>& group = groups[k];
        if (group.empty()) continue;
        double seconds[3] = {};
        // A B C, B C A, C A B, ...: no reference always runs first.
        for (int step = 0; step < 3; ++step) {
          int which = (step + round + h + k) % 3;
          double start = Now();
          for (int r = 0; r < repeats[k]; ++r) {
            for (const Item* item : group) {
              if (which == 0)
                g_keep = DWORD(handlers[h]->IsMemberOf(item->path.c_str(), 0));
              else if (which == 1)
                g_keep = DWORD(InOrder(h, *item));
              else
                g_keep = DWORD(Minimum(h, *item));
            }
          }
          seconds[which] = (Now() - start) / repeats[k];
        }
        if (round == 0) continue;  // warm-up: caches, first-use paths
        timings[h][k].ours.push_back(seconds[0]);
        timings[h][k].inOrder.push_back(seconds[1]);
        timings[h][k].minimum.push_back(seconds[2]);
      }
    }
  }

  // Untimed: what ours asks of the system, against the minimum's calls.
  long claims[kHandlers] = {};
  double oursCalls[kHandlers][kKinds] = {}, minCalls[kHandlers][kKinds] = {}, allocations[kHandlers][kKinds] = {},
         locks[kHandlers][kKinds] = {}, oursCreates[kHandlers][kKinds] = {}, minCreates[kHandlers][kKinds] = {},
         natives[kHandlers][kKinds] = {}, local[kHandlers][kKinds] = {};
  std::string localNames[kHandlers][kKinds];
  {
    ImportTrace trace(module.Handle(), false);
    if (!trace.Ok()) std::printf("  (the module's imports could not be traced: no call or allocation counts)\n");
    for (int h = 0; h < kHandlers; ++h) {
      for (int k = 0; k < kKinds; ++k) {
        const std::vector<const Item*>& group = groups[k];
        if (group.empty()) continue;
        trace.Clear();
        long minimum = 0;
        for (const Item* item : group) {
          if (handlers[h]->IsMemberOf(item->path.c_str(), 0) == S_OK) ++claims[h];
        }
        const double n = double(group.size());
        oursCalls[h][k] = (trace.Count(CallKind::kFile) + trace.Count(CallKind::kRegistry) +
                           trace.Count(CallKind::kUser)) / n;
        allocations[h][k] = trace.Count(CallKind::kHeap) / n;
        locks[h][k] = trace.Count(CallKind::kLock) / n;
        oursCreates[h][k] = trace.Count(CallKind::kCreate) / n;
        natives[h][k] = trace.Count(CallKind::kNative) / n;
        local[h][k] = trace.Count(CallKind::kLocal) / n;
        for (const auto& [function, count] : trace.CountsOf(CallKind::kLocal)) {
          char text[64];
          std::snprintf(text, sizeof text, " %s %.1f", function, count / n);
          localNames[h][k] += text;
        }
        g_bareCreates = 0;
        for (const Item* item : group) minimum += Minimum(h, *item);
        minCalls[h][k] = minimum / n;
        minCreates[h][k] = g_bareCreates / n;
      }
    }
  }

  std::printf("\nper kind of item (median us per item over the rounds; calls: file (native ones included), registry "
              "and user-name calls per item; creates among them; native: reached through GetProcAddress; local: "
              "in-process helpers)\n");
  std::printf("  %-22s %-10s %6s %9s %8s %18s %6s %6s %7s %6s %6s %6s %6s\n", "kind", "handler", "items", "ours us",
              "min us", "ours/min", "calls", "min", "creates", "min", "native", "local", "allocs");
  for (int k = 0; k < kKinds; ++k) {
    if (groups[k].empty()) continue;
    for (int h = 0; h < kHandlers; ++h) {
      const Timing& t = timings[h][k];
      const double n = double(groups[k].size());
      std::vector<double> ratios;
      for (size_t r = 0; r < t.ours.size(); ++r) ratios.push_back(t.ours[r] / t.minimum[r]);
      Spread r = SpreadOf(ratios);
      char ratioText[32];
      std::snprintf(ratioText, sizeof ratioText, "%.2f (%.2f-%.2f)", r.median, r.low, r.high);
      std::printf("  %-22s %-10s %6u %9.2f %8.2f %18s %6.2f %6.2f %7.2f %6.2f %6.2f %6.2f %6.2f\n",
                  h == 0 ? kKindNames[k] : "", kHandlerNames[h], unsigned(n), Median(t.ours) * 1e6 / n,
                  Median(t.minimum) * 1e6 / n, ratioText, oursCalls[h][k], minCalls[h][k], oursCreates[h][k],
                  minCreates[h][k], natives[h][k], local[h][k], allocations[h][k]);
    }
  }
  std::printf("\nin-process helper calls per item (the module's imports):\n");
  for (int k = 0; k < kKinds; ++k) {
    if (groups[k].empty()) continue;
    for (int h = 0; h < kHandlers; ++h)
      std::printf("  %-22s %-10s%s\n", h == 0 ? kKindNames[k] : "", kHandlerNames[h],
                  localNames[h][k].empty() ? " none" : localNames[h][k].c_str());
  }

  // The whole tree once per handler and for all three: each round's sums.
  std::printf("\nthe whole tree, per item: median (lowest-highest) over %d rounds\n", rounds);
  std::printf("  %-10s %7s %8s %8s %8s %20s %20s %12s\n", "handler", "claims", "ours us", "order us", "min us",
              "ours/in order", "ours/minimum", "allocs/item");
  std::vector<double> allOurs(rounds), allSpec(rounds), allMin(rounds);
  for (int h = 0; h <= kHandlers; ++h) {
    std::vector<double> ours(rounds), order(rounds), min(rounds), toOrder, toMin;
    double allocs = 0;
    for (int r = 0; r < rounds; ++r) {
      for (int hh = 0; hh < kHandlers; ++hh) {
        if (h < kHandlers && hh != h) continue;
        for (int k = 0; k < kKinds; ++k) {
          if (groups[k].empty()) continue;
          ours[r] += timings[hh][k].ours[r];
          order[r] += timings[hh][k].inOrder[r];
          min[r] += timings[hh][k].minimum[r];
        }
      }
      toOrder.push_back(ours[r] / order[r]);
      toMin.push_back(ours[r] / min[r]);
    }
    for (int hh = 0; hh < kHandlers; ++hh)
      if (h == kHandlers || hh == h)
        for (int k = 0; k < kKinds; ++k) allocs += allocations[hh][k] * double(groups[k].size());
    const double n = double(items.size());
    Spread a = SpreadOf(toOrder), b = SpreadOf(toMin);
    char orderText[32], minText[32];
    std::snprintf(orderText, sizeof orderText, "%.2f (%.2f-%.2f)", a.median, a.low, a.high);
    std::snprintf(minText, sizeof minText, "%.2f (%.2f-%.2f)", b.median, b.low, b.high);
    char claimText[16] = "";
    if (h < kHandlers) std::snprintf(claimText, sizeof claimText, "%ld", claims[h]);
    std::printf("  %-10s %7s %8.2f %8.2f %8.2f %20s %20s %12.2f\n", h < kHandlers ? kHandlerNames[h] : "all three",
                claimText, Median(ours) * 1e6 / n, Median(order) * 1e6 / n, Median(min) * 1e6 / n, orderText, minText,
                allocs / n);
  }
  std::printf("  declined ordinary items: allocations per item %.2f / %.2f / %.2f, locks created %.2f / %.2f / %.2f\n",
              allocations[0][kOrdinaryFile] + allocations[0][kOrdinaryFolder],
              allocations[1][kOrdinaryFile] + allocations[1][kOrdinaryFolder],
              allocations[2][kOrdinaryFile] + allocations[2][kOrdinaryFolder],
              locks[0][kOrdinaryFile] + locks[0][kOrdinaryFolder], locks[1][kOrdinaryFile] + locks[1][kOrdinaryFolder],
              locks[2][kOrdinaryFile] + locks[2][kOrdinaryFolder]);

  // The Done decision by depth: a file d folders below a sync folder root,
  // and the same chain with no root anywhere above (searched to the drive).
  const int calls = 300;
  std::printf("\nDone decision by depth of the file below the root (median of %d rounds of %d calls, us per call)\n",
              rounds, calls);
  std::printf("  %-5s %9s %9s %16s %13s %13s %16s\n", "depth", "ours", "minimum", "ours/min", "no root: ours",
              "minimum", "ours/min");
  FILE* csv = nullptr;
  if (!csvPath.empty()) {
    csv = _wfopen(csvPath.c_str(), L"w");
    if (csv == nullptr) std::fprintf(stderr, "cannot write %s\n", Utf8(csvPath).c_str());
    else std::fprintf(csv, "depth,ours_us,minimum_us,noroot_ours_us,noroot_minimum_us\n");
  }
  const std::wstring inside = top + L"\\DeepRoot";
  const std::wstring outside = top + L"\\DeepPlain";
  CreateDirectoryW(inside.c_str(), nullptr);
  CreateDirectoryW(outside.c_str(), nullptr);
  const RootFacts deepFacts{2, true, true};
  MakeSyncRoot(inside, Record(2, 1, owner));
  std::wstring in = inside, out = outside;
  std::vector<double> byDepth[4];
  for (int depth = 0; depth <= kMaxDepth; ++depth) {
    if (depth > 0) {
      in += L"\\d" + std::to_wstring(depth);
      out += L"\\d" + std::to_wstring(depth);
      CreateDirectoryW(in.c_str(), nullptr);
      CreateDirectoryW(out.c_str(), nullptr);
    }
    const Item fileIn = MakeItem(in + L"\\f.txt", kFileInSyncFolder, true, &inside, deepFacts);
    const Item fileOut = MakeItem(out + L"\\f.txt", kOrdinaryFile, true, nullptr, RootFacts{});
    WriteFileBytes(fileIn.path, "x");
    WriteFileBytes(fileOut.path, "x");
    std::vector<double> t[4], ratioIn, ratioOut;
    for (int round = 0; round <= rounds; ++round) {
      double seconds[4] = {};
      for (int step = 0; step < 4; ++step) {
        int which = (step + round) % 4;
        const Item& f = which < 2 ? fileIn : fileOut;
        double start = Now();
        for (int i = 0; i < calls; ++i)
          g_keep = which % 2 == 0 ? DWORD(handlers[2]->IsMemberOf(f.path.c_str(), 0)) : DWORD(DoneMinimum(f));
        seconds[which] = (Now() - start) / calls;
      }
      if (round == 0) continue;
      for (int i = 0; i < 4; ++i) t[i].push_back(seconds[i] * 1e6);
      ratioIn.push_back(seconds[0] / seconds[1]);
      ratioOut.push_back(seconds[2] / seconds[3]);
    }
    Spread a = SpreadOf(ratioIn), b = SpreadOf(ratioOut);
    char inText[32], outText[32];
    std::snprintf(inText, sizeof inText, "%.2f (%.2f-%.2f)", a.median, a.low, a.high);
    std::snprintf(outText, sizeof outText, "%.2f (%.2f-%.2f)", b.median, b.low, b.high);
    std::printf("  %-5d %9.2f %9.2f %16s %13.2f %13.2f %16s\n", depth, Median(t[0]), Median(t[1]), inText, Median(t[2]),
                Median(t[3]), outText);
    if (csv != nullptr)
      std::fprintf(csv, "%d,%.2f,%.2f,%.2f,%.2f\n", depth, Median(t[0]), Median(t[1]), Median(t[2]), Median(t[3]));
    for (int i = 0; i < 4; ++i) byDepth[i].push_back(Median(t[i]));
  }
  if (csv != nullptr) std::fclose(csv);
  std::printf("  each level more (least-squares slope): ours %.1f us, minimum %.1f us; no root: ours %.1f us, minimum %.1f us\n",
              Slope(byDepth[0]), Slope(byDepth[1]), Slope(byDepth[2]), Slope(byDepth[3]));
  return 0;
}
