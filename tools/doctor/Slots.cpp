/*
 * Reads the overlay identifiers of each registry view, puts them in Explorer's order and works out
 * which fall inside the usable slots, which are ours and what stands in their way. ReadSlots
 * builds the picture of one view, SlotFindings turns it into findings, and MakeSlotsReport does
 * both for each view; PrintSlots and WriteSlots show the result. RemoveOlderOurs deletes by what a
 * finished report recorded, so the report has to be made first and no longer matches the registry
 * afterwards. Nothing else here writes to the registry.
 */
#include "doctor/Slots.h"

#include <objbase.h>

#include <algorithm>

#include "doctor/Console.h"
#include "doctor/FileVersion.h"
#include "doctor/RegistryRead.h"
#include "server/ExplorerOrder.h"
#include "win/RegistryKey.h"

namespace ssio::doctor {

// Built on first use and kept for the rest of the run. The printed text and the JSON both take it
// from here, so their wording agrees.
const std::wstring& SlotRule() {
  static const std::wstring rule =
      L"Explorer has " + std::to_wstring(kOverlayImageSlots) + L" overlay image slots and keeps " +
      std::to_wstring(kSystemSlots) + L" for the system, so it can show only the first " +
      std::to_wstring(kUsableSlots) +
      L" identifiers in the order of their key names compared without regard to case; its exact rule is not "
      L"documented, so every identifier is counted, even one whose server is missing.";
  return rule;
}

namespace {

// Only REG_EXPAND_SZ text has its variables expanded, and with the doctor's own environment. If
// the expansion returns 0, the stored text is used as it is.
std::wstring ServerPathOf(const StoredValue& server) {
  std::wstring path = server.Text();
  if (server.type == REG_EXPAND_SZ) {
    wchar_t expanded[MAX_PATH * 2] = {};
    if (ExpandEnvironmentStringsW(path.c_str(), expanded, MAX_PATH * 2) > 0) path = expanded;
  }
  return path;
}

// An empty path matches nothing, not even another empty one, so two entries without a server are
// not taken for one product. Only the text is compared, so the short and the long form of one path
// count as different.
bool SamePath(const std::wstring& a, const std::wstring& b) {
  return !a.empty() && CompareStringOrdinal(a.c_str(), int(a.size()), b.c_str(), int(b.size()), TRUE) == CSTR_EQUAL;
}

}  // namespace

// Gives a path only if the doctor's own registry view is Explorer's, the DLL lies in the doctor's
// folder and its version text equals ModuleVersionText. A 32-bit doctor on 64-bit Windows
// therefore gets an empty string at once.
std::wstring ModuleBesideDoctor() {
  if (OwnView() != ExplorerView()) return std::wstring();
  wchar_t self[MAX_PATH * 2] = {};
  DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH * 2);
  // GetModuleFileNameW returns the buffer size when it had to cut the path, so a length of 520
  // counts as a failure and half a path is never used.
  if (length == 0 || length >= MAX_PATH * 2) return std::wstring();
  std::wstring path(self, length);
  path = path.substr(0, path.find_last_of(L'\\') + 1) + L"SyncShellIconOverlay.dll";
  if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) return std::wstring();
  return FileVersionText(path) == ModuleVersionText() ? path : std::wstring();
}

// Decides which version counts as current in ReadSlots: the installed module's, or the doctor's
// own when none could be read.
std::wstring InstalledModule::NameVersion() const { return version.empty() ? ModuleVersionText() : version; }

// The first of our handlers with a server path answers for all of them, and the rest are not
// asked. If none has one, path stays empty, which SamePath matches with nothing.
InstalledModule ReadInstalledModule(HKEY machine, REGSAM view) {
  InstalledModule installed;
  for (const OurHandler& handler : OurHandlers()) {
    installed.path = ServerPathOf(ReadStoredValue(machine, ServerKey(handler.classIdText), nullptr, view));
    if (installed.path.empty()) continue;
    // A registered path whose file is gone still ends the search: path is filled, exists is false
    // and no version is read.
    installed.exists = GetFileAttributesW(installed.path.c_str()) != INVALID_FILE_ATTRIBUTES;
    if (installed.exists) installed.version = FileVersionText(installed.path);
    break;
  }
  return installed;
}

// Works in three steps: enumerate the keys with their class text, sort them, then number them and
// look up their servers. The numbering has to follow the sort, because position means a place in
// Explorer's order, not in the order of enumeration.
ViewSlots ReadSlots(HKEY machine, const wchar_t* name, REGSAM view) {
  ViewSlots slots;
  slots.name = name;
  slots.view = view;
  slots.installed = ReadInstalledModule(machine, view);
  const std::wstring current = slots.installed.NameVersion();
  RegistryKey key;
  slots.openError = RegOpenKeyExW(machine, kIdentifiersKey, 0, KEY_READ | view, key.Put());
  // No key: no identifier registered in this view, which is no error.
  if (slots.openError == ERROR_FILE_NOT_FOUND) {
    slots.openError = ERROR_SUCCESS;
    slots.keyExists = false;
  }
  if (slots.openError != ERROR_SUCCESS || !slots.keyExists) return slots;
  for (DWORD i = 0;; ++i) {
    // Key names are at most 255 characters.
    wchar_t keyName[256];
    // Has to be set afresh each round: going in it is the buffer's room with the terminator,
    // coming out it is the name's length without it.
    DWORD length = 256;
    LONG error = RegEnumKeyExW(key.Get(), i, keyName, &length, nullptr, nullptr, nullptr, nullptr);
    if (error == ERROR_NO_MORE_ITEMS) break;
    // A failure midway keeps the entries read so far but sets openError, so SlotFindings calls the
    // view unreadable instead of judging a partial list.
    if (error != ERROR_SUCCESS) {
      slots.openError = error;
      break;
    }
    SlotEntry entry;
    // Kept exactly as stored, leading spaces included, because the key is opened and perhaps
    // deleted by this name later.
    entry.keyName.assign(keyName, length);
    entry.classIdText =
        ReadStoredValue(machine, IdentifierKey(entry.keyName), nullptr, view).Text();
    slots.entries.push_back(std::move(entry));
  }
  std::sort(slots.entries.begin(), slots.entries.end(),
            [](const SlotEntry& a, const SlotEntry& b) { return ExplorerOrderLess(a.keyName.data(), a.keyName.size(), b.keyName.data(), b.keyName.size()); });
  int position = 0;
  for (SlotEntry& entry : slots.entries) {
    // Positions start at 1, and an entry gets one whether or not its class is valid, since the
    // rule counts them all. The entry at kUsableSlots is the last one inside.
    entry.position = ++position;
    entry.inside = entry.position <= kUsableSlots;
    entry.olderVersion = OtherVersionOf(entry.keyName, current);
    std::wstring text = entry.classIdText;
    // A class identifier in braces has 38 characters, so the length test turns away only text that
    // cannot be one.
    entry.classIdValid = !text.empty() && text.size() < 64 && SUCCEEDED(CLSIDFromString(&text[0], &entry.classId));
    // Such an entry keeps its position, but it is not matched to a handler of ours and no server
    // is looked up for it.
    if (!entry.classIdValid) continue;
    // Ours by name and class: an older version's entry names our class too.
    const OurHandler* handler = FindOurHandler(entry.classId);
    const OurHandler* named = nullptr;
    // Three things must hold: the class is one of ours, the name carries the current version, and
    // name and class belong to the same handler. One handler's name with another's class does not
    // count as ours.
    if (handler != nullptr && NameVersionOf(entry.keyName, &named) == current && named == handler) entry.ours = handler;
    StoredValue server = ReadStoredValue(machine, ServerKey(text), nullptr, view);
    entry.serverRegistered = server.Present();
    entry.serverPath = ServerPathOf(server);
    entry.serverExists = !entry.serverPath.empty() && GetFileAttributesW(entry.serverPath.c_str()) != INVALID_FILE_ATTRIBUTES;
  }
  return slots;
}

// Answers for Explorer, not for this build: a 32-bit doctor on 64-bit Windows still gets the
// 64-bit view. If IsWow64Process fails, the system is treated as 32-bit Windows.
REGSAM ExplorerView() {
#ifdef _WIN64
  return KEY_WOW64_64KEY;
#else
  BOOL wow64 = FALSE;
  if (IsWow64Process(GetCurrentProcess(), &wow64) && wow64) return KEY_WOW64_64KEY;
  return 0;  // 32-bit Windows: one view
#endif
}

// The view this process reads by default. It differs from ExplorerView only in a 32-bit build on
// 64-bit Windows.
REGSAM OwnView() {
#ifdef _WIN64
  return KEY_WOW64_64KEY;
#else
  return ExplorerView() == 0 ? 0 : KEY_WOW64_32KEY;
#endif
}

const wchar_t* ViewName(REGSAM view) {
  if (view == KEY_WOW64_64KEY) return L"64-bit";
  if (view == KEY_WOW64_32KEY) return L"32-bit";
  return L"32-bit Windows";
}

// Compares addresses, so handler must be the very object ReadSlots stored in ours and not a copy.
// The result points into slots.entries and lives no longer than they do. An entry left from
// another version is not found here.
const SlotEntry* FindOurs(const ViewSlots& slots, const OurHandler& handler) {
  for (const SlotEntry& entry : slots.entries)
    if (entry.ours == &handler) return &entry;
  return nullptr;
}

std::wstring VisibleKeyName(const std::wstring& name) {
  std::wstring shown = L"\"" + Visible(name) + L"\"";
  // Leading spaces are hard to count by eye, so the number is spelled out: two of them add "(2
  // leading spaces)". A name of nothing but spaces has no other character to find, so its whole
  // length counts.
  size_t blanks = name.find_first_not_of(L' ');
  if (blanks == std::wstring::npos) blanks = name.size();
  if (blanks > 0) shown += L" (" + std::to_wstring(blanks) + (blanks == 1 ? L" leading space)" : L" leading spaces)");
  return shown;
}

namespace {

// "Acme Corp, Acme Drive" from the server's version resource, else its
// file name.
std::wstring ProductOf(const SlotEntry& entry) {
  // Falls back in steps: company and product, either one alone, then the bare file name.
  // C:\app\ovl.dll without version details gives ovl.dll, marked as missing if the file is not
  // there.
  if (!entry.serverRegistered || entry.serverPath.empty()) return L"(no server file registered)";
  FileMaker maker = entry.serverExists ? FileMakerOf(entry.serverPath) : FileMaker();
  std::wstring product = maker.company;
  if (!maker.product.empty()) product += (product.empty() ? L"" : L", ") + maker.product;
  if (!product.empty()) return product;
  size_t slash = entry.serverPath.find_last_of(L"\\/");
  return entry.serverPath.substr(slash == std::wstring::npos ? 0 : slash + 1) +
         (entry.serverExists ? L"" : L" (missing)");
}

// One finding for all of ours past the cut-off: which, and how many of the
// entries ahead of the last of them must go, grouped by product.
Finding CutOffFinding(const ViewSlots& slots) {
  Finding finding{FindingCode::kForeignTakeSlots};
  const SlotEntry* last = nullptr;
  for (const SlotEntry& entry : slots.entries) {
    // The entries are in position order, so last ends up as the hindmost of ours outside the
    // cut-off.
    if (entry.ours == nullptr || entry.inside) continue;
    finding.handler += (finding.handler.empty() ? L"" : L", ") + std::wstring(entry.ours->label);
    finding.value += (finding.value.empty() ? L"" : L", ") + std::to_wstring(entry.position);
    last = &entry;
  }
  if (last == nullptr) return finding;
  // Each entry removed ahead of it moves last up one place. At position kUsableSlots + 2, two must
  // go, and that brings in any of ours before it as well.
  finding.number = last->position - kUsableSlots;
  EntryGroup older{L"older Veltaro Sync versions", L"", {}};
  std::vector<EntryGroup> foreign;
  for (const SlotEntry& entry : slots.entries) {
    // Entries behind last do not push it back, so they are not listed.
    if (&entry == last) break;
    if (entry.ours != nullptr) continue;
    finding.names.push_back(entry.keyName);
    if (!entry.olderVersion.empty()) {
      older.names.push_back(entry.keyName);
      continue;
    }
    auto group = std::find_if(foreign.begin(), foreign.end(),
                              [&](const EntryGroup& g) { return SamePath(g.server, entry.serverPath); });
    // The push_back may move the vector's storage and invalidate group, so the iterator is taken
    // again from the end. Entries without a server path each get a group of their own.
    if (group == foreign.end() || entry.serverPath.empty()) {
      foreign.push_back({ProductOf(entry), entry.serverPath, {}});
      group = foreign.end() - 1;
    }
    group->names.push_back(entry.keyName);
  }
  // Our leftovers, if there are some, lead the groups. When three entries must go and three older
  // ones of ours stand ahead, the finding becomes kOlderOursTakeSlots; with only two it stays
  // kForeignTakeSlots.
  if (!older.names.empty()) finding.groups.push_back(older);
  finding.groups.insert(finding.groups.end(), foreign.begin(), foreign.end());
  // Removing our other versions' entries may be enough by itself.
  if (int64_t(older.names.size()) >= finding.number) finding.code = FindingCode::kOlderOursTakeSlots;
  return finding;
}

}  // namespace

// Checks in a fixed order and reports only the first obstacle: an unreadable view, no entry, a
// place past the cut-off, then the server. The result has at most one finding, and none means the
// handler is in order in this view.
std::vector<Finding> SlotFindings(const ViewSlots& slots, const OurHandler& handler) {
  std::vector<Finding> findings;
  Finding finding{FindingCode::kNotRegistered};
  finding.handler = handler.label;
  if (slots.openError != ERROR_SUCCESS) {
    finding.code = FindingCode::kIdentifiersUnreadable;
    // The trouble concerns the whole view, so no handler is named. That makes the finding the same
    // for each handler, and the overload below can drop the repeats.
    finding.handler.clear();
    finding.number = slots.openError;
    findings.push_back(finding);
    return findings;
  }
  // Set ahead of the checks so that the findings about a missing entry or server carry it.
  // CutOffFinding builds its own finding without it.
  finding.other = ModuleBesideDoctor();
  const SlotEntry* entry = FindOurs(slots, handler);
  if (entry == nullptr) {
    findings.push_back(finding);
    return findings;
  }
  if (!entry->inside) {
    // This finding covers all of ours past the cut-off, so two handlers out there yield it twice
    // and the overload below keeps one.
    findings.push_back(CutOffFinding(slots));
    return findings;
  }
  if (!entry->serverRegistered) {
    finding.code = FindingCode::kNoServerEntry;
    findings.push_back(finding);
  } else if (!entry->serverExists) {
    finding.code = FindingCode::kServerMissing;
    finding.subject = entry->serverPath;
    findings.push_back(finding);
  }
  return findings;
}

std::vector<Finding> SlotFindings(const ViewSlots& slots) {
  std::vector<Finding> all;
  for (const OurHandler& handler : OurHandlers())
    for (const Finding& finding : SlotFindings(slots, handler))
      if (std::none_of(all.begin(), all.end(), [&](const Finding& f) { return SameFinding(f, finding); }))
        all.push_back(finding);
  return all;
}

namespace {

std::wstring ViewAudience(const ViewSlots& slots, REGSAM explorerView) {
  return slots.view == explorerView ? L"Explorer" : L"32-bit programs' file dialogs";
}

}  // namespace

// On 32-bit Windows there is one view to read. Elsewhere both are read, whatever the doctor's own
// bitness.
SlotsReport MakeSlotsReport(HKEY machine) {
  SlotsReport report;
  report.explorerView = ExplorerView();
  if (report.explorerView == 0) {
    report.views.push_back(ReadSlots(machine, ViewName(0), 0));
  } else {
    report.views.push_back(ReadSlots(machine, ViewName(KEY_WOW64_64KEY), KEY_WOW64_64KEY));
    report.views.push_back(ReadSlots(machine, ViewName(KEY_WOW64_32KEY), KEY_WOW64_32KEY));
  }
  for (const ViewSlots& slots : report.views) {
    bool explorers = slots.view == report.explorerView;
    // Only the view Explorer reads can yield findings. The same trouble in the other view becomes
    // a note, so it does not keep PrintSlots from saying that all is well.
    for (const Finding& finding : SlotFindings(slots)) {
      if (explorers)
        report.findings.push_back(finding);
      else
        report.notes.push_back(L"what " + ViewAudience(slots, report.explorerView) + L" see (" + slots.name +
                               L" view): " + FindingText(finding));
    }
    // ReadSlots judged the names by the installed module's version, so the reader is told when
    // that is not the doctor's.
    if (explorers && !slots.installed.version.empty() && slots.installed.version != ModuleVersionText())
      report.notes.push_back(L"the installed module " + slots.installed.path + L" is version " +
                             slots.installed.version + L" and this doctor " + ModuleVersionText() +
                             L": the identifiers named for " + slots.installed.version + L" are the current ones");
    // An older entry of ours gets only the first note, even if its server file is gone too. The
    // second needs a valid class, because without one no server was looked up.
    for (const SlotEntry& entry : slots.entries) {
      if (!entry.olderVersion.empty())
        report.notes.push_back(L"\"" + entry.keyName + L"\" (" + slots.name + L" view) is ours, left from version " +
                               entry.olderVersion + (entry.inside ? L": it takes a slot; " : L": ") +
                               L"slots --fix-ours removes it (and frees its slot)");
      else if (entry.ours == nullptr && entry.classIdValid && (!entry.serverRegistered || !entry.serverExists))
        report.notes.push_back(L"\"" + entry.keyName + L"\" (" + slots.name +
                               L" view) has no server file but is counted: it may still take a slot");
    }
  }
  return report;
}

void PrintSlots(const SlotsReport& report) {
  std::wstring out = L"Overlay identifiers under HKLM\\" + std::wstring(kIdentifiersKey) + L"\n";
  out += L"Rule: " + SlotRule() + L"\n";
  for (const ViewSlots& slots : report.views) {
    out += L"\n" + std::wstring(slots.name) + L" view" +
           (slots.view == report.explorerView ? L" (the one Explorer reads)"
                                              : L" (what 32-bit programs' file dialogs see)");
    // An unreadable view gets a single line, without entries or positions, since a partial list
    // would give wrong positions.
    if (slots.openError != ERROR_SUCCESS) {
      out += L": cannot be read: " + ErrorText(DWORD(slots.openError)) + L"\n";
      continue;
    }
    out += L": " + std::to_wstring(slots.entries.size()) + L" identifiers" +
           (slots.keyExists ? L"" : L" (the key does not exist)") + L"\n";
    for (const SlotEntry& entry : slots.entries) {
      // The line goes in just before the first entry outside. A list too short to reach this point
      // gets the line after the loop instead, so the two never appear together, and an empty list
      // shows neither.
      if (entry.position == kUsableSlots + 1)
        out += L"  ---- cut-off: only the " + std::to_wstring(kUsableSlots) + L" identifiers above can be shown ----\n";
      // Room for any int: at most 11 characters, two spaces and the terminator make 14.
      wchar_t position[16];
      swprintf(position, 16, L"%4d  ", entry.position);
      out += position + VisibleKeyName(entry.keyName) +
             (entry.ours                   ? L"  [ours]"
              : !entry.olderVersion.empty() ? L"  [ours, left from version " + entry.olderVersion + L"]"
                                            : L"") +
             L"\n";
      out += L"        class " + (entry.classIdText.empty() ? L"(none)" : entry.classIdText);
      if (!entry.classIdValid)
        out += L" (not a class identifier)";
      else if (!entry.serverRegistered)
        out += L", no server file registered";
      else
        out += L", server " + entry.serverPath + (entry.serverExists ? L"" : L" (MISSING, still counted)");
      out += L"\n";
    }
    if (!slots.entries.empty() && slots.entries.size() <= size_t(kUsableSlots))
      out += L"  ---- cut-off after " + std::to_wstring(kUsableSlots) + L": every identifier above is inside ----\n";
    for (const OurHandler& handler : OurHandlers()) {
      const SlotEntry* entry = FindOurs(slots, handler);
      out += L"  " + std::wstring(handler.label) + L": ";
      if (entry == nullptr)
        out += L"not registered\n";
      else
        out += L"position " + std::to_wstring(entry->position) + (entry->inside ? L", inside" : L", PAST the cut-off") + L"\n";
    }
  }
  out += L"\n";
  if (report.findings.empty()) out += L"All well: our three identifiers are inside the cut-off in the view Explorer reads.\n";
  for (const Finding& finding : report.findings) out += PrintedFinding(finding, L"");
  for (const std::wstring& note : report.notes) out += L"note: " + note + L"\n";
  Print(out);
}

// Adds members to an object the caller has already opened. Unlike the printed text, it also lists
// the entries of a view that failed midway, with readable false and the error code beside them.
void WriteSlots(const SlotsReport& report, JsonWriter& json) {
  json.String("rule", SlotRule());
  json.Number("usableSlots", kUsableSlots);
  json.String("explorerView", ViewName(report.explorerView));
  json.BeginArray("views");
  for (const ViewSlots& slots : report.views) {
    json.BeginObject();
    json.String("view", slots.name);
    json.Bool("explorers", slots.view == report.explorerView);
    json.Bool("readable", slots.openError == ERROR_SUCCESS);
    json.Bool("keyExists", slots.keyExists);
    json.Number("error", slots.openError);
    json.BeginObject("installed");
    json.String("path", slots.installed.path);
    json.Bool("exists", slots.installed.exists);
    json.String("version", slots.installed.version);
    json.EndObject();
    json.BeginArray("identifiers");
    for (const SlotEntry& entry : slots.entries) {
      json.BeginObject();
      json.Number("position", entry.position);
      json.String("name", entry.keyName);
      // For a name of spaces only the search gives npos, the largest size_t, so the minimum is the
      // name's length.
      json.Number("leadingSpaces", int64_t(std::min(entry.keyName.find_first_not_of(L' '), entry.keyName.size())));
      json.String("classId", entry.classIdText);
      json.Bool("classIdValid", entry.classIdValid);
      json.String("server", entry.serverPath);
      json.Bool("serverRegistered", entry.serverRegistered);
      json.Bool("serverExists", entry.serverExists);
      json.Bool("inside", entry.inside);
      if (entry.ours) json.String("ours", entry.ours->label); else json.Null("ours");
      json.String("olderVersion", entry.olderVersion);
      json.EndObject();
    }
    json.EndArray();
    json.BeginArray("ours");
    for (const OurHandler& handler : OurHandlers()) {
      const SlotEntry* entry = FindOurs(slots, handler);
      json.BeginObject();
      json.String("handler", handler.label);
      json.Bool("registered", entry != nullptr);
      // Real positions start at 1, so 0 can stand for not registered.
      json.Number("position", entry ? entry->position : 0);
      json.Bool("inside", entry != nullptr && entry->inside);
      // Worked out again for this one handler, so a cut-off finding shared by several appears
      // under each of them, while the report's findings have it once.
      WriteFindings("problems", SlotFindings(slots, handler), json);
      json.EndObject();
    }
    json.EndArray();
    json.EndObject();
  }
  json.EndArray();
  WriteFindings("findings", report.findings, json);
  json.BeginArray("notes");
  for (const std::wstring& note : report.notes) json.String(note);
  json.EndArray();
}

// Decides everything first and then deletes in two rounds, identifier keys before class keys. All
// views are gone through before the first deletion, because an entry kept in one view protects its
// class in the other too. The stale list points into report, which must stay alive and unchanged
// until the end.
std::vector<Removal> RemoveOlderOurs(HKEY machine, const SlotsReport& report) {
  std::vector<Removal> removals;
  // The classes some kept entry names, in any view: their keys stay.
  std::vector<GUID> keptClasses;
  // Our present classes are kept even if no entry names them at the moment.
  for (const OurHandler& handler : OurHandlers()) keptClasses.push_back(handler.facts->classId);
  std::vector<std::pair<const ViewSlots*, const SlotEntry*>> stale;
  for (const ViewSlots& slots : report.views) {
    for (const SlotEntry& entry : slots.entries) {
      if (entry.olderVersion.empty()) {
        if (entry.classIdValid) keptClasses.push_back(entry.classId);
        continue;
      }
      // The installed module's only registration for a class stays, whatever
      // version its name carries.
      bool servesInstalled = entry.classIdValid && SamePath(entry.serverPath, slots.installed.path);
      bool named = std::any_of(slots.entries.begin(), slots.entries.end(), [&](const SlotEntry& other) {
        return other.ours != nullptr && other.classIdValid && IsEqualGUID(other.classId, entry.classId);
      });
      // If the installed module's class is named only by an entry with another version in its
      // name, that entry and its class stay. Once a current entry in the same view names the
      // class, the old one can go.
      if (servesInstalled && !named) {
        keptClasses.push_back(entry.classId);
        continue;
      }
      stale.emplace_back(&slots, &entry);
    }
  }
  for (const auto& [slots, entry] : stale) {
    Removal removal{slots->name, entry->keyName};
    // The view is passed along so that the entry is deleted in the view it was read from, not in
    // the process's default one.
    removal.error = RegDeleteKeyExW(machine, IdentifierKey(entry->keyName).c_str(), slots->view, 0);
    // Where both views are one key, the first view's removal took it.
    if (removal.error != ERROR_FILE_NOT_FOUND) removals.push_back(removal);
  }
  // Then the class keys that only removed entries named, unless the
  // installed module is their server.
  for (const auto& [slots, entry] : stale) {
    // A valid class also means that classIdText is not empty, so the tree deletion below names one
    // class key and not the key that holds them all.
    if (!entry->classIdValid || SamePath(entry->serverPath, slots->installed.path)) continue;
    if (std::any_of(keptClasses.begin(), keptClasses.end(),
                    [&](const GUID& kept) { return IsEqualGUID(kept, entry->classId); }))
      continue;
    Removal removal{slots->name, entry->classIdText, true};
    RegistryKey classes;
    // RegDeleteTreeW takes no view, so the view is settled by the handle it works on. A whole tree
    // has to go because a COM class keeps its server in a subkey.
    removal.error = RegOpenKeyExW(machine, kClassesKey, 0, KEY_READ | KEY_WRITE | DELETE | slots->view, classes.Put());
    if (removal.error == ERROR_SUCCESS) removal.error = RegDeleteTreeW(classes.Get(), entry->classIdText.c_str());
    // Two old entries can name the same class; the second deletion then finds nothing and is not
    // listed.
    if (removal.error != ERROR_FILE_NOT_FOUND) removals.push_back(removal);
  }
  return removals;
}

// Failed deletions are listed among the successful ones, each with its reason. Identifier names go
// through VisibleKeyName because their leading spaces matter, class keys are printed plainly.
void PrintRemovals(const std::vector<Removal>& removals) {
  std::wstring out = L"\n";
  if (removals.empty()) out += L"No entries of other Veltaro Sync versions to remove.\n";
  for (const Removal& removal : removals)
    out += (removal.error == ERROR_SUCCESS ? L"removed " : L"NOT removed ") +
           (removal.classKey ? L"class key " + removal.name : VisibleKeyName(removal.name)) + L" (" +
           removal.view + L" view)" +
           (removal.error == ERROR_SUCCESS ? L"" : L": " + ErrorText(DWORD(removal.error)) +
                                                        (removal.error == ERROR_ACCESS_DENIED
                                                             ? L"; run the doctor as an administrator"
                                                             : L"")) +
           L"\n";
  if (!removals.empty()) out += L"Restart Explorer (sign out and in) so it takes the new list.\n";
  Print(out);
}

// The error is the raw Windows code, and done saves a reader from having to know that 0 means
// success. Without removals the array is still written, empty.
void WriteRemovals(const std::vector<Removal>& removals, JsonWriter& json) {
  json.BeginArray("removed");
  for (const Removal& removal : removals) {
    json.BeginObject();
    json.String("view", removal.view);
    json.String("name", removal.name);
    json.Bool("classKey", removal.classKey);
    json.Number("error", removal.error);
    json.Bool("done", removal.error == ERROR_SUCCESS);
    json.EndObject();
  }
  json.EndArray();
}

}  // namespace ssio::doctor
