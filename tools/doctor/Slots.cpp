#include "doctor/Slots.h"

#include <objbase.h>

#include <algorithm>

#include "doctor/Console.h"
#include "doctor/RegistryRead.h"
#include "win/RegistryKey.h"

namespace ssio::doctor {

const wchar_t kIdentifiersKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\ShellIconOverlayIdentifiers";

const wchar_t kSlotRule[] =
    L"Explorer has 15 overlay image slots and keeps 4 for the system, so it can show only the first 11 "
    L"identifiers in the order of their key names compared without regard to case; its exact rule is not "
    L"documented, so every identifier is counted, even one whose server is missing.";

bool ExplorerOrderLess(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), int(a.size()), b.c_str(), int(b.size()), TRUE) == CSTR_LESS_THAN;
}

ViewSlots ReadSlots(HKEY machine, const wchar_t* name, REGSAM view) {
  ViewSlots slots;
  slots.name = name;
  slots.view = view;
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
    DWORD length = 256;
    LONG error = RegEnumKeyExW(key.Get(), i, keyName, &length, nullptr, nullptr, nullptr, nullptr);
    if (error == ERROR_NO_MORE_ITEMS) break;
    if (error != ERROR_SUCCESS) {
      slots.openError = error;
      break;
    }
    SlotEntry entry;
    entry.keyName.assign(keyName, length);
    entry.classIdText =
        ReadStoredValue(machine, std::wstring(kIdentifiersKey) + L"\\" + entry.keyName, nullptr, view).Text();
    slots.entries.push_back(std::move(entry));
  }
  std::sort(slots.entries.begin(), slots.entries.end(),
            [](const SlotEntry& a, const SlotEntry& b) { return ExplorerOrderLess(a.keyName, b.keyName); });
  int position = 0;
  for (SlotEntry& entry : slots.entries) {
    entry.position = ++position;
    entry.inside = entry.position <= kUsableSlots;
    std::wstring text = entry.classIdText;
    entry.classIdValid = !text.empty() && text.size() < 64 && SUCCEEDED(CLSIDFromString(&text[0], &entry.classId));
    if (!entry.classIdValid) continue;
    entry.ours = FindOurHandler(entry.classId);
    StoredValue server =
        ReadStoredValue(machine, L"Software\\Classes\\CLSID\\" + text + L"\\InprocServer32", nullptr, view);
    entry.serverRegistered = server.Present();
    entry.serverPath = server.Text();
    if (server.type == REG_EXPAND_SZ) {
      wchar_t expanded[MAX_PATH * 2] = {};
      if (ExpandEnvironmentStringsW(entry.serverPath.c_str(), expanded, MAX_PATH * 2) > 0) entry.serverPath = expanded;
    }
    entry.serverExists = !entry.serverPath.empty() && GetFileAttributesW(entry.serverPath.c_str()) != INVALID_FILE_ATTRIBUTES;
  }
  return slots;
}

REGSAM ExplorerView() {
#ifdef _WIN64
  return KEY_WOW64_64KEY;
#else
  BOOL wow64 = FALSE;
  if (IsWow64Process(GetCurrentProcess(), &wow64) && wow64) return KEY_WOW64_64KEY;
  return 0;  // 32-bit Windows: one view
#endif
}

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

const SlotEntry* FindOurs(const ViewSlots& slots, const OurHandler& handler) {
  for (const SlotEntry& entry : slots.entries)
    if (entry.ours == &handler) return &entry;
  return nullptr;
}

std::wstring VisibleKeyName(const std::wstring& name) {
  std::wstring shown = L"\"" + name + L"\"";
  size_t blanks = name.find_first_not_of(L' ');
  if (blanks == std::wstring::npos) blanks = name.size();
  if (blanks > 0) shown += L" (" + std::to_wstring(blanks) + (blanks == 1 ? L" leading space)" : L" leading spaces)");
  return shown;
}

namespace {

std::wstring TakenBy(const ViewSlots& slots) {
  std::wstring names;
  for (const SlotEntry& entry : slots.entries) {
    if (!entry.inside) break;
    if (!names.empty()) names += L", ";
    names += L"\"" + entry.keyName + L"\"";
  }
  return names;
}

}  // namespace

std::wstring SlotProblem(const ViewSlots& slots, const OurHandler& handler) {
  std::wstring where = std::wstring(L" in the ") + slots.name + L" view";
  if (slots.openError != ERROR_SUCCESS)
    return std::wstring(L"the identifiers key cannot be read") + where + L": " + ErrorText(DWORD(slots.openError));
  const SlotEntry* entry = FindOurs(slots, handler);
  if (entry == nullptr) return std::wstring(handler.label) + L" is not registered" + where;
  if (!entry->inside)
    return std::wstring(handler.label) + L" is past the cut-off" + where + L" (position " +
           std::to_wstring(entry->position) + L" of " + std::to_wstring(slots.entries.size()) + L"): the " +
           std::to_wstring(kUsableSlots) + L" slots go to " + TakenBy(slots);
  if (!entry->serverRegistered) return std::wstring(handler.label) + L"'s class has no InprocServer32" + where;
  if (!entry->serverExists)
    return std::wstring(handler.label) + L"'s server file is missing" + where + L": " + entry->serverPath;
  return std::wstring();
}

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
    if (slots.openError != ERROR_SUCCESS) {
      std::wstring problem = SlotProblem(slots, OurHandlers().front());
      (explorers ? report.findings : report.notes).push_back(problem);
      continue;
    }
    for (const OurHandler& handler : OurHandlers()) {
      std::wstring problem = SlotProblem(slots, handler);
      if (problem.empty()) continue;
      if (explorers)
        report.findings.push_back(problem + L": Explorer shows no " + handler.label + L" overlay");
      else
        report.notes.push_back(problem + L": 32-bit programs' file views show no " + handler.label + L" overlay");
    }
    for (const SlotEntry& entry : slots.entries)
      if (entry.classIdValid && (!entry.serverRegistered || !entry.serverExists))
        report.notes.push_back(std::wstring(L"\"") + entry.keyName + L"\" (" + slots.name +
                               L" view) has no server file but is counted: it may still take a slot");
  }
  return report;
}

void PrintSlots(const SlotsReport& report) {
  std::wstring out = L"Overlay identifiers under HKLM\\" + std::wstring(kIdentifiersKey) + L"\n";
  out += L"Rule: " + std::wstring(kSlotRule) + L"\n";
  for (const ViewSlots& slots : report.views) {
    out += L"\n" + std::wstring(slots.name) + L" view" +
           (slots.view == report.explorerView ? L" (the one Explorer reads)" : L" (read by 32-bit programs)");
    if (slots.openError != ERROR_SUCCESS) {
      out += L": cannot be read: " + ErrorText(DWORD(slots.openError)) + L"\n";
      continue;
    }
    out += L": " + std::to_wstring(slots.entries.size()) + L" identifiers" +
           (slots.keyExists ? L"" : L" (the key does not exist)") + L"\n";
    for (const SlotEntry& entry : slots.entries) {
      if (entry.position == kUsableSlots + 1)
        out += L"  ---- cut-off: only the " + std::to_wstring(kUsableSlots) + L" identifiers above can be shown ----\n";
      wchar_t position[16];
      swprintf(position, 16, L"%4d  ", entry.position);
      out += position + VisibleKeyName(entry.keyName) + (entry.ours ? L"  [ours]" : L"") + L"\n";
      out += L"        class " + (entry.classIdText.empty() ? L"(none)" : entry.classIdText);
      if (!entry.classIdValid)
        out += L" (not a class identifier)";
      else if (!entry.serverRegistered)
        out += L", no InprocServer32";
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
  for (const std::wstring& finding : report.findings) out += L"FINDING: " + finding + L"\n";
  for (const std::wstring& note : report.notes) out += L"note: " + note + L"\n";
  Print(out);
}

void WriteSlots(const SlotsReport& report, JsonWriter& json) {
  json.String("rule", kSlotRule);
  json.Number("usableSlots", kUsableSlots);
  json.String("explorerView", ViewName(report.explorerView));
  json.BeginArray("views");
  for (const ViewSlots& slots : report.views) {
    json.BeginObject();
    json.String("view", slots.name);
    json.Bool("readable", slots.openError == ERROR_SUCCESS);
    json.Bool("keyExists", slots.keyExists);
    json.Number("error", slots.openError);
    json.BeginArray("identifiers");
    for (const SlotEntry& entry : slots.entries) {
      json.BeginObject();
      json.Number("position", entry.position);
      json.String("name", entry.keyName);
      json.Number("leadingSpaces", int64_t(std::min(entry.keyName.find_first_not_of(L' '), entry.keyName.size())));
      json.String("classId", entry.classIdText);
      json.Bool("classIdValid", entry.classIdValid);
      json.String("server", entry.serverPath);
      json.Bool("serverRegistered", entry.serverRegistered);
      json.Bool("serverExists", entry.serverExists);
      json.Bool("inside", entry.inside);
      if (entry.ours) json.String("ours", entry.ours->label); else json.Null("ours");
      json.EndObject();
    }
    json.EndArray();
    json.BeginArray("ours");
    for (const OurHandler& handler : OurHandlers()) {
      const SlotEntry* entry = FindOurs(slots, handler);
      json.BeginObject();
      json.String("handler", handler.label);
      json.Bool("registered", entry != nullptr);
      json.Number("position", entry ? entry->position : 0);
      json.Bool("inside", entry != nullptr && entry->inside);
      json.String("problem", SlotProblem(slots, handler));
      json.EndObject();
    }
    json.EndArray();
    json.EndObject();
  }
  json.EndArray();
  json.BeginArray("findings");
  for (const std::wstring& finding : report.findings) json.String(finding);
  json.EndArray();
  json.BeginArray("notes");
  for (const std::wstring& note : report.notes) json.String(note);
  json.EndArray();
}

}  // namespace ssio::doctor
