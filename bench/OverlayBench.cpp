// What Explorer pays per item: all three handlers of the built module asked
// about every item of a tree of 10,000 files and folders (depth up to 8),
// with the log off, against a loop that makes only the system calls the
// decisions cannot avoid for the same items: the stream open and the
// attribute query of each folder probe, the Done decision's attribute
// queries up the tree, and for the items that get that far the registry
// switch, the record read and the user name. The floor's paths are formed
// before it is timed; ours are formed on every call, as in Explorer.
// Figures are the best of several interleaved rounds; the ratio is ours /
// floor. Then the Done decision alone by depth below a sync folder root.
//   overlay-bench [--rounds N]
#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "overlay/DoneDecision.h"
#include "overlay/SyncFolderProbe.h"
#include "support/ModuleUnderTest.h"
#include "support/RedirectedHive.h"
#include "support/ScratchDir.h"
#include "support/SyncTree.h"

namespace {

using namespace ssio;
using namespace ssio::test;

const int kFolderKinds[] = {2, 1};
const wchar_t kSettingsKey[] = L"Software\\Veltaro\\Sync";

constexpr size_t kTreeItems = 10000;
constexpr int kMaxDepth = 8;

volatile DWORD g_keep;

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

// One subtree of the bench tree, filled breadth first: every folder holds
// seven files (one of them a .qvph placeholder) and three folders, until
// the subtree has its share of items or reaches the depth limit.
void FillSubtree(const std::wstring& top, int topDepth, size_t share, std::vector<std::wstring>& items) {
  struct Pending {
    std::wstring path;
    int depth;
  };
  std::vector<Pending> queue{{top, topDepth}};
  size_t made = 0;
  for (size_t next = 0; next < queue.size() && made < share; ++next) {
    Pending folder = queue[next];
    for (int i = 0; i < 7 && made < share; ++i, ++made) {
      std::wstring file = folder.path + L"\\file" + std::to_wstring(i) + (i == 6 ? L".qvph" : L".txt");
      WriteFileBytes(file, "x");
      items.push_back(file);
    }
    if (folder.depth >= kMaxDepth) continue;
    for (int i = 0; i < 3 && made < share; ++i, ++made) {
      std::wstring sub = folder.path + L"\\folder" + std::to_wstring(i);
      CreateDirectoryW(sub.c_str(), nullptr);
      items.push_back(sub);
      queue.push_back({sub, folder.depth + 1});
    }
  }
}

// The system calls of one item, with every path formed in advance.
struct FloorItem {
  std::wstring item;
  std::wstring typeStream;  // item\.sync\ID:_TYPE
  std::wstring id;          // item\.sync\ID
  bool isRoot = false;
  SyncFolderRecord ownRecord;
  bool doneContinues = false;       // an existing file of 5+ units, not a placeholder, switch on
  std::vector<std::wstring> probes;  // the upward search's ID paths, nearest first
  std::wstring rootStream;           // empty when no root was found
  SyncFolderRecord rootRecord;
};

void ReadRecordBare(const std::wstring& stream) {
  HANDLE h = CreateFileW(stream.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN | FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  // One read takes a record of a few dozen bytes whole: no size query.
  char buffer[1024];
  DWORD got = 0;
  ReadFile(h, buffer, sizeof buffer, &got, nullptr);
  CloseHandle(h);
  g_keep = got;
}

void SwitchBare() {
  HKEY key;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return;
  DWORD value = 0, size = sizeof value;
  RegQueryValueExW(key, L"EnableOverlay", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size);
  RegCloseKey(key);
  g_keep = value;
}

void UserBare() {
  wchar_t name[256];
  DWORD size = 256;
  GetUserNameW(name, &size);
  g_keep = size;
}

void FloorFolderQuery(const FloorItem& f, int kind, const std::wstring& me) {
  ReadRecordBare(f.typeStream);
  g_keep = GetFileAttributesW(f.id.c_str());
  if (f.isRoot && f.ownRecord.type == kind) {
    UserBare();
    if (f.ownRecord.owner == me) SwitchBare();
  }
}

void FloorDoneQuery(const FloorItem& f, const std::wstring& me) {
  g_keep = GetFileAttributesW(f.item.c_str());
  if (!f.doneContinues) return;
  SwitchBare();
  for (const std::wstring& probe : f.probes) g_keep = GetFileAttributesW(probe.c_str());
  if (f.rootStream.empty()) return;
  ReadRecordBare(f.rootStream);
  if (!f.rootRecord.mode) return;
  UserBare();
  if (f.rootRecord.owner == me) g_keep = GetFileAttributesW(f.item.c_str());
}

FloorItem PlanFloor(const std::wstring& item) {
  FloorItem f;
  f.item = item;
  f.typeStream = item + L"\\.sync\\ID:_TYPE";
  f.id = item + L"\\.sync\\ID";
  f.isRoot = IsSyncFolderRoot(item);
  ReadSyncFolderRecord(item, f.ownRecord);
  DWORD attributes = GetFileAttributesW(item.c_str());
  bool placeholder = item.size() > 5 && item.compare(item.size() - 5, 5, L".qvph") == 0;
  f.doneContinues = attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY) &&
                    item.size() >= 5 && !placeholder;
  if (!f.doneContinues) return f;
  std::wstring root = FindSyncFolderRoot(item);
  for (size_t cut = item.rfind(L'\\'); cut != std::wstring::npos; cut = cut == 0 ? std::wstring::npos : item.rfind(L'\\', cut - 1)) {
    f.probes.push_back(item.substr(0, cut) + L"\\.sync\\ID");
    if (!root.empty() && cut == root.size()) break;
  }
  if (!root.empty()) {
    f.rootStream = root + L"\\.sync\\ID:_TYPE";
    ReadSyncFolderRecord(root, f.rootRecord);
  }
  return f;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  int rounds = 3;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::wstring(argv[i]) == L"--rounds") rounds = std::max(1, _wtoi(argv[++i]));

  // HKEY_CURRENT_USER redirected for this process, so the bench sets its
  // switches without touching the prefix's own settings.
  RedirectedHive currentUser(HKEY_CURRENT_USER);
  if (!currentUser.Ok()) {
    std::fprintf(stderr, "cannot redirect HKEY_CURRENT_USER\n");
    return 1;
  }
  SetDword(currentUser.Scratch(), kSettingsKey, L"EnableOverlay", 1);
  SetDword(currentUser.Scratch(), kSettingsKey, L"ShellExtLog", 0);

  ModuleUnderTest module;
  if (!module.Loaded()) {
    std::fprintf(stderr, "SyncShellIconOverlay.dll not found next to the bench\n");
    return 1;
  }
  ComRef<IShellIconOverlayIdentifier> handlers[3] = {module.Handler(kRWClsid), module.Handler(kROClsid),
                                                     module.Handler(kDoneClsid)};
  if (!handlers[0] || !handlers[1] || !handlers[2]) {
    std::fprintf(stderr, "the module gave no handlers\n");
    return 1;
  }

  // The tree: a read-write and a read-only root of this user, a root of
  // another user, one whose Done marks are off, and plain folders.
  const std::wstring me = CurrentUserName();
  const std::string owner = Utf8(me);
  const ScratchDir scratch(L"ssio-overlay-bench");
  const std::wstring& top = scratch.Path();
  struct Subtree {
    const wchar_t* name;
    std::string record;  // empty: no root
  };
  const Subtree subtrees[] = {
      {L"ReadWrite", Record(2, 1, owner)}, {L"ReadOnly", Record(1, 1, owner)},
      {L"Theirs", Record(2, 1, "someone-else")}, {L"DoneOff", Record(2, 0, owner)}, {L"Plain", ""},
  };
  std::vector<std::wstring> items;
  const size_t share = kTreeItems / (sizeof subtrees / sizeof subtrees[0]) - 1;
  for (const Subtree& s : subtrees) {
    std::wstring path = top + L"\\" + s.name;
    CreateDirectoryW(path.c_str(), nullptr);
    items.push_back(path);
    if (!s.record.empty()) MakeSyncRoot(path, s.record);
    FillSubtree(path, 1, share, items);
  }
  std::vector<FloorItem> plan;
  plan.reserve(items.size());
  for (const std::wstring& item : items) plan.push_back(PlanFloor(item));

  std::printf("overlay-bench: %u items under %s (depth up to %d), 3 handlers each, log off\n", unsigned(items.size()),
              Utf8(top).c_str(), kMaxDepth);
  // Per handler: ours over every item, then the floor over every item.
  const char* const names[] = {"read-write", "read-only", "Done"};
  double best[3] = {1e30, 1e30, 1e30}, bestFloor[3] = {1e30, 1e30, 1e30};
  long claims[3] = {};
  for (int round = 0; round <= rounds; ++round) {
    for (int h = 0; h < 3; ++h) {
      double start = Now();
      long claimed = 0;
      for (const std::wstring& item : items)
        if (handlers[h]->IsMemberOf(item.c_str(), 0) == S_OK) ++claimed;
      double ours = Now() - start;
      start = Now();
      for (const FloorItem& f : plan) {
        if (h < 2)
          FloorFolderQuery(f, kFolderKinds[h], me);
        else
          FloorDoneQuery(f, me);
      }
      double floor = Now() - start;
      if (round == 0) continue;  // warm-up: caches, first-use paths
      best[h] = std::min(best[h], ours);
      bestFloor[h] = std::min(bestFloor[h], floor);
      claims[h] = claimed;
    }
  }
  const double n = double(items.size());
  double total = 0, totalFloor = 0;
  std::printf("  %-12s %8s %16s %16s %8s\n", "handler", "claims", "ours us/item", "floor us/item", "ratio");
  for (int h = 0; h < 3; ++h) {
    std::printf("  %-12s %8ld %16.2f %16.2f %8.2f\n", names[h], claims[h], best[h] * 1e6 / n,
                bestFloor[h] * 1e6 / n, best[h] / bestFloor[h]);
    total += best[h];
    totalFloor += bestFloor[h];
  }
  std::printf("  %-12s %8s %16.2f %16.2f %8.2f\n", "all three", "", total * 1e6 / n, totalFloor * 1e6 / n,
              total / totalFloor);

  // The Done decision by depth: a file d folders below a sync folder root,
  // and the same chain with no root anywhere above (searched to the drive).
  const int calls = 200;
  const int depthRounds = rounds + 2;
  std::printf("\nDone decision by depth of the file below the root (best of %d rounds of %d calls)\n", depthRounds,
              calls);
  std::printf("  %-5s %14s %14s %8s %18s\n", "depth", "ours us/call", "floor us/call", "ratio", "no root: ours us");
  const std::wstring inside = top + L"\\DeepRoot";
  const std::wstring outside = top + L"\\DeepPlain";
  CreateDirectoryW(inside.c_str(), nullptr);
  CreateDirectoryW(outside.c_str(), nullptr);
  MakeSyncRoot(inside, Record(2, 1, owner));
  std::wstring in = inside, out = outside;
  for (int depth = 0; depth <= kMaxDepth; ++depth) {
    if (depth > 0) {
      in += L"\\d" + std::to_wstring(depth);
      out += L"\\d" + std::to_wstring(depth);
      CreateDirectoryW(in.c_str(), nullptr);
      CreateDirectoryW(out.c_str(), nullptr);
    }
    const std::wstring fileIn = in + L"\\f.txt", fileOut = out + L"\\f.txt";
    WriteFileBytes(fileIn, "x");
    WriteFileBytes(fileOut, "x");
    const FloorItem floorIn = PlanFloor(fileIn);
    double bestIn = 1e30, bestFloorIn = 1e30, bestOut = 1e30;
    for (int round = 0; round <= depthRounds; ++round) {
      double t0 = Now();
      for (int i = 0; i < calls; ++i) g_keep = DWORD(handlers[2]->IsMemberOf(fileIn.c_str(), 0));
      double t1 = Now();
      for (int i = 0; i < calls; ++i) {
        g_keep = GetFileAttributesW(floorIn.item.c_str());
        SwitchBare();
        for (const std::wstring& probe : floorIn.probes) g_keep = GetFileAttributesW(probe.c_str());
        ReadRecordBare(floorIn.rootStream);
        UserBare();
        g_keep = GetFileAttributesW(floorIn.item.c_str());
      }
      double t2 = Now();
      for (int i = 0; i < calls; ++i) g_keep = DWORD(handlers[2]->IsMemberOf(fileOut.c_str(), 0));
      double t3 = Now();
      if (round == 0) continue;
      bestIn = std::min(bestIn, t1 - t0);
      bestFloorIn = std::min(bestFloorIn, t2 - t1);
      bestOut = std::min(bestOut, t3 - t2);
    }
    std::printf("  %-5d %14.2f %14.2f %8.2f %18.2f\n", depth, bestIn * 1e6 / calls, bestFloorIn * 1e6 / calls,
                bestIn / bestFloorIn, bestOut * 1e6 / calls);
  }

  return 0;
}
