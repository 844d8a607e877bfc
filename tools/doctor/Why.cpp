#include "doctor/Why.h"

#include <algorithm>

#include "doctor/Console.h"
#include "win/UniqueHandle.h"

namespace ssio::doctor {
namespace {

const wchar_t kSettingsKey[] = L"Software\\Veltaro\\Sync";

const wchar_t* StatusName(RecordStatus status) {
  switch (status) {
    case RecordStatus::kRead: return L"read";
    case RecordStatus::kMalformed: return L"malformed";
    case RecordStatus::kTooLarge: return L"tooLarge";
    case RecordStatus::kNoMemory: return L"noMemory";
    case RecordStatus::kNoStream: return L"noStream";
  }
  return L"unknown";
}

// The extension rule of the Done decision, shown as a fact: the text after
// the last dot of the name is exactly "qvph".
bool HasPlaceholderExtension(const std::wstring& path) {
  size_t dot = path.find_last_of(L".\\");
  return dot != std::wstring::npos && path[dot] == L'.' && path.compare(dot + 1, std::wstring::npos, L"qvph") == 0;
}

std::wstring EnableOverlayText(const Setting& setting) {
  const StoredValue& value = setting.enableOverlay;
  std::wstring where = L"HKCU\\" + std::wstring(kSettingsKey);
  if (value.keyError != ERROR_SUCCESS)
    return L"EnableOverlay: key " + where + L" cannot be opened: " + ErrorText(DWORD(value.keyError));
  if (value.valueError != ERROR_SUCCESS)
    return L"EnableOverlay: missing under " + where + L" (" + ErrorText(DWORD(value.valueError)) + L")";
  std::wstring shown = value.type == REG_SZ || value.type == REG_EXPAND_SZ ? L"\"" + value.Text() + L"\""
                                                                           : std::to_wstring(value.FirstFourBytes());
  return L"EnableOverlay: " + shown + L" (" + RegTypeName(value.type) + L") under " + where +
         L"; the module reads its first four bytes as a number";
}

const RecordStatus& StatusOf(const HandlerWhy& why) {
  return why.handler->isDone ? why.linked.done.recordStatus : why.linked.folder.recordStatus;
}
const SyncFolderRecord& RecordOf(const HandlerWhy& why) {
  return why.handler->isDone ? why.linked.done.record : why.linked.folder.record;
}

// The reason worth giving when nothing claims: for a folder the folder
// handlers' (the one that says more than "the other type"), for a file the
// Done handler's.
const HandlerWhy& MainReason(const ItemWhy& item) {
  const HandlerWhy* best = nullptr;
  for (const HandlerWhy& why : item.handlers) {
    if (why.handler->isDone != !item.isFolder) continue;
    if (best == nullptr || std::wstring(best->linked.verdictName) == L"typeMismatch") best = &why;
  }
  return best != nullptr ? *best : item.handlers.front();
}

std::wstring ComText(const HandlerWhy& why) {
  if (why.com == S_OK) return L"claimed (S_OK)";
  if (why.com == S_FALSE) return L"declined (S_FALSE)";
  return L"not created (" + Hex(why.com) + L")";
}

}  // namespace

WhyCommand::WhyCommand() {
  m_setting.userName = CurrentUserName();
  m_setting.enableOverlay = ReadStoredValue(HKEY_CURRENT_USER, kSettingsKey, L"EnableOverlay", 0);
  m_setting.overlaysOn = IsOverlayEnabled();
  m_registered = CreateRegisteredHandlers();
  m_slots = ReadSlots(HKEY_LOCAL_MACHINE, ViewName(OwnView()), OwnView());
}

ItemWhy WhyCommand::Explain(const std::wstring& path) const {
  ItemWhy item;
  item.path = path;
  if (path.empty() || path.size() > kMaxPathChars) {
    item.findings.push_back(path.empty() ? L"an empty path names no item"
                                         : L"a path of " + std::to_wstring(path.size()) +
                                               L" characters is longer than Windows allows (32,767)");
    item.exitCode = 2;
    return item;
  }
  DWORD attributes = GetFileAttributesW(path.c_str());
  item.exists = attributes != INVALID_FILE_ATTRIBUTES;
  if (!item.exists) {
    item.error = GetLastError();
    item.findings.push_back(L"no such item: " + ErrorText(item.error) + L"; Explorer shows nothing for it");
    item.exitCode = 2;
    return item;
  }
  item.isFolder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  item.placeholder = !item.isFolder && HasPlaceholderExtension(path);
  for (size_t i = 0; i < OurHandlers().size(); ++i) {
    const OurHandler& handler = OurHandlers()[i];
    const RegisteredHandler& registered = m_registered[i];
    HandlerWhy why;
    why.handler = &handler;
    why.linked = DecideLinked(handler, path);
    why.com = registered.Ask(path);
    why.comClaimed = why.com == S_OK;
    why.slotProblem = SlotProblem(m_slots, handler);
    if (!registered.Usable()) {
      item.findings.push_back(std::wstring(handler.label) + L" handler cannot be created through COM (" +
                              Hex(registered.created) + L"): it is not registered in the " + m_slots.name +
                              L" view, or its module does not load");
    } else if (why.comClaimed != why.linked.claimed) {
      std::wstring module = registered.serverPath.empty() ? L"(path unknown)" : registered.serverPath;
      std::wstring version = registered.serverVersion.empty() ? L"no version resource" : L"version " + registered.serverVersion;
      item.findings.push_back(std::wstring(handler.label) + L": the registered handler " +
                              (why.comClaimed ? L"claims" : L"declines") + L" it, but this module's code " +
                              (why.linked.claimed ? L"claims" : L"declines") + L" it (" + why.linked.reason +
                              L"): the module registered at " + module + L" (" + version +
                              L") is not the code this doctor was built with (version " + ModuleVersionText() +
                              L"); register the current module");
    }
    if (why.comClaimed && item.shown == nullptr) {
      if (why.slotProblem.empty())
        item.shown = &handler;
      else
        item.findings.push_back(std::wstring(handler.label) + L" claims it, but " + why.slotProblem);
    }
    item.handlers.push_back(std::move(why));
  }
  if (item.shown == nullptr) {
    bool anyClaims = std::any_of(item.handlers.begin(), item.handlers.end(),
                                 [](const HandlerWhy& why) { return why.comClaimed || why.linked.claimed; });
    if (!anyClaims) {
      const HandlerWhy& main = MainReason(item);
      item.findings.push_back(L"no overlay: " + std::wstring(main.handler->label) + L" declines, " + main.linked.reason);
    }
  }
  item.shell = AskShell(path, m_registered);
  if (item.shell.asked) {
    if (item.shell.ours != item.shown) {
      std::wstring shell = item.shell.overlayIndex == 0 ? L"draws no overlay"
                           : item.shell.ours           ? L"draws our " + std::wstring(item.shell.ours->label) + L" overlay"
                                                       : L"draws another extension's overlay (index " +
                                                             std::to_wstring(item.shell.overlayIndex) + L")";
      item.findings.push_back(L"the shell " + shell + L", not what our handlers answer: the usual sign of the slot "
                              L"cut-off or of another extension winning by priority");
    }
  }
  item.exitCode = item.findings.empty() ? 0 : 1;
  return item;
}

void WhyCommand::PrintSetting() const {
  std::wstring out = L"user \"" + m_setting.userName + L"\" (GetUserNameW; a record's \"owner\" must equal it exactly)\n";
  out += EnableOverlayText(m_setting) + L" -> overlays " + (m_setting.overlaysOn ? L"on" : L"OFF") + L"\n";
  for (const RegisteredHandler& registered : m_registered) {
    out += L"registered " + std::wstring(registered.handler->label) + L" " + registered.handler->classIdText + L": ";
    if (!registered.Usable()) {
      out += L"CoCreateInstance failed " + Hex(registered.created);
      if (!registered.serverPath.empty()) out += L", server " + registered.serverPath;
      out += L"\n";
      continue;
    }
    out += registered.serverPath + L" (" +
           (registered.serverVersion.empty() ? L"no version" : L"version " + registered.serverVersion) + L"), icon " +
           registered.iconFile;
    if (registered.iconFlags & ISIOI_ICONINDEX) out += L" index " + std::to_wstring(registered.iconIndex);
    out += L", priority " + std::to_wstring(registered.priority) + L"\n";
  }
  out += L"this doctor's decisions: module version " + std::wstring(ModuleVersionText()) + L"\n";
  ssio::doctor::Print(out);
}

void WhyCommand::Print(const ItemWhy& item) const {
  std::wstring out = L"\n" + item.path;
  if (!item.exists) {
    out += L"\n";
    for (const std::wstring& finding : item.findings) out += L"  FINDING: " + finding + L"\n";
    ssio::doctor::Print(out);
    return;
  }
  out += item.isFolder ? L" (folder)\n" : (item.placeholder ? L" (file, placeholder .qvph)\n" : L" (file, not a placeholder)\n");
  for (const HandlerWhy& why : item.handlers) {
    wchar_t head[64];
    swprintf(head, 64, L"  %-5ls %-9ls ", why.handler->label, why.linked.claimed ? L"claimed" : L"declined");
    out += head + std::wstring(why.linked.reason) + L"  [" + why.linked.verdictName + L"]\n";
    if (why.handler->isDone && !why.linked.done.candidates.empty()) {
      out += L"        root " + (why.linked.done.root.empty() ? L"(none)" : why.linked.done.root) + L"; candidates tried:";
      for (const std::wstring& candidate : why.linked.done.candidates) out += L" \"" + candidate + L"\"";
      out += L"\n";
    }
    // The Done decision reads a record only once it found a root.
    if (!why.handler->isDone || !why.linked.done.root.empty()) {
      const SyncFolderRecord& record = RecordOf(why);
      out += L"        record " + std::wstring(StatusName(StatusOf(why)));
      if (StatusOf(why) != RecordStatus::kNoStream)
        out += L": type " + std::to_wstring(record.type) + L", mode " + (record.mode ? L"1" : L"0") + L", owner \"" +
               record.owner + L"\"";
      out += L"\n";
    }
    out += L"        COM: " + ComText(why) +
           (FAILED(why.com) ? L"" : why.comClaimed == why.linked.claimed ? L", agrees" : L", DISAGREES");
    out += why.slotProblem.empty() ? L"; slot inside the cut-off in the " + std::wstring(m_slots.name) + L" view\n"
                                   : L"; " + why.slotProblem + L"\n";
  }
  out += L"  overlay shown: " + (item.shown ? std::wstring(item.shown->label) : std::wstring(L"none")) + L"\n";
  out += L"  shell: " + (item.shell.asked ? L"overlay index " + std::to_wstring(item.shell.overlayIndex) : item.shell.absentBecause) + L"\n";
  for (const std::wstring& finding : item.findings) out += L"  FINDING: " + finding + L"\n";
  ssio::doctor::Print(out);
}

void WhyCommand::PrintLine(const ItemWhy& item, const std::wstring& top) const {
  std::wstring label = item.path.compare(0, top.size(), top) == 0 && item.path.size() > top.size()
                           ? item.path.substr(top.size() + 1)
                           : item.path;
  if (item.isFolder) label += L"\\";
  wchar_t line[128];
  swprintf(line, 128, L"%-36ls", label.c_str());
  std::wstring out = line;
  for (const HandlerWhy& why : item.handlers) {
    swprintf(line, 128, L" %ls:%ls%ls", why.handler->label, why.comClaimed ? L"yes" : L"-",
             why.comClaimed != why.linked.claimed ? L"!" : L"");
    out += line;
  }
  swprintf(line, 128, L"  %-5ls ", item.shown ? item.shown->label : L"-");
  out += line;
  if (!item.exists || item.handlers.empty())
    out += item.findings.empty() ? L"" : item.findings.front();
  else
    out += item.shown ? std::wstring(item.handlers[size_t(item.shown - &OurHandlers()[0])].linked.reason)
                      : std::wstring(MainReason(item).linked.reason);
  ssio::doctor::Print(out + L"\n");
}

void WhyCommand::WriteSetting(JsonWriter& json) const {
  json.String("user", m_setting.userName);
  json.BeginObject("enableOverlay");
  json.String("key", L"HKCU\\" + std::wstring(kSettingsKey));
  json.Bool("keyReadable", m_setting.enableOverlay.keyError == ERROR_SUCCESS);
  json.Bool("present", m_setting.enableOverlay.Present());
  json.Number("error", m_setting.enableOverlay.keyError != ERROR_SUCCESS ? m_setting.enableOverlay.keyError
                                                                         : m_setting.enableOverlay.valueError);
  json.String("type", m_setting.enableOverlay.Present() ? RegTypeName(m_setting.enableOverlay.type) : L"");
  json.Number("value", m_setting.enableOverlay.FirstFourBytes());
  json.Bool("on", m_setting.overlaysOn);
  json.EndObject();
  json.String("doctorVersion", ModuleVersionText());
  json.BeginArray("registered");
  for (const RegisteredHandler& registered : m_registered) {
    json.BeginObject();
    json.String("handler", registered.handler->label);
    json.String("classId", registered.handler->classIdText);
    json.String("created", Hex(registered.created));
    json.String("server", registered.serverPath);
    json.String("serverVersion", registered.serverVersion);
    json.String("iconFile", registered.iconFile);
    json.Number("iconIndex", registered.iconIndex);
    json.Number("iconFlags", registered.iconFlags);
    json.Number("priority", registered.priority);
    json.EndObject();
  }
  json.EndArray();
}

void WhyCommand::Write(const ItemWhy& item, JsonWriter& json) const {
  json.BeginObject();
  json.String("path", item.path);
  json.Bool("exists", item.exists);
  json.Bool("isFolder", item.isFolder);
  json.Bool("placeholder", item.placeholder);
  json.BeginArray("handlers");
  for (const HandlerWhy& why : item.handlers) {
    json.BeginObject();
    json.String("handler", why.handler->label);
    json.Bool("claimed", why.linked.claimed);
    json.String("verdict", why.linked.verdictName);
    json.String("reason", why.linked.reason);
    json.BeginObject("record");
    json.String("status", StatusName(StatusOf(why)));
    json.Number("type", RecordOf(why).type);
    json.Bool("mode", RecordOf(why).mode);
    json.String("owner", RecordOf(why).owner);
    json.EndObject();
    if (why.handler->isDone) {
      json.String("root", why.linked.done.root);
      json.BeginArray("candidates");
      for (const std::wstring& candidate : why.linked.done.candidates) json.String(candidate);
      json.EndArray();
    }
    json.String("comResult", Hex(why.com));
    json.Bool("comClaimed", why.comClaimed);
    json.Bool("comCreated", SUCCEEDED(why.com));
    json.Bool("agree", SUCCEEDED(why.com) && why.comClaimed == why.linked.claimed);
    json.String("slotProblem", why.slotProblem);
    json.EndObject();
  }
  json.EndArray();
  if (item.shown) json.String("shown", item.shown->label); else json.Null("shown");
  json.BeginObject("shell");
  json.Bool("asked", item.shell.asked);
  json.String("absentBecause", item.shell.absentBecause);
  json.Number("overlayIndex", item.shell.overlayIndex);
  if (item.shell.ours) json.String("handler", item.shell.ours->label); else json.Null("handler");
  json.EndObject();
  json.BeginArray("findings");
  for (const std::wstring& finding : item.findings) json.String(finding);
  json.EndArray();
  json.Number("exitCode", item.exitCode);
  json.EndObject();
}

namespace {

// One folder's entries in name order, each marked whether to descend into
// it, reversed so that the caller pops the next one from the back.
struct TreeEntry {
  std::wstring path;
  bool descend;
};

std::vector<TreeEntry> ListFolder(const std::wstring& folder) {
  std::vector<TreeEntry> entries;
  WIN32_FIND_DATAW found;
  UniqueFindHandle find(FindFirstFileW((folder + L"\\*").c_str(), &found));
  if (!find) return entries;
  do {
    std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    // Wine keeps a named stream F:s as a file of that name and lists it;
    // NTFS does not, so Explorer never asks about one.
    if (name.find(L':') != std::wstring::npos) continue;
    bool descend = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                   !(found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
    entries.push_back({folder + L"\\" + name, descend});
  } while (FindNextFileW(find.Get(), &found));
  std::sort(entries.begin(), entries.end(), [](const TreeEntry& a, const TreeEntry& b) {
    return lstrcmpiW(a.path.c_str(), b.path.c_str()) > 0;
  });
  return entries;
}

}  // namespace

std::vector<std::wstring> CollectTree(const std::wstring& folder, size_t limit, size_t& total) {
  std::vector<std::wstring> items;
  total = 0;
  // An explicit stack of listings, so a deep tree costs no recursion.
  std::vector<std::vector<TreeEntry>> frames;
  frames.push_back(ListFolder(folder));
  while (!frames.empty()) {
    if (frames.back().empty()) {
      frames.pop_back();
      continue;
    }
    TreeEntry next = std::move(frames.back().back());
    frames.back().pop_back();
    ++total;
    if (items.size() < limit) items.push_back(next.path);
    if (next.descend) frames.push_back(ListFolder(next.path));
  }
  return items;
}

}  // namespace ssio::doctor
