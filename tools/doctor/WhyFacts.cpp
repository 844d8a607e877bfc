// Why: the facts of an item and of the run, gathered from the linked
// decisions, the registered handlers through COM, other products' handlers,
// the slots and the log, within the limits on a share.
#include <algorithm>

#include "doctor/Console.h"
#include "doctor/LogReport.h"
#include "doctor/ShareWatch.h"
#include "doctor/WhyParts.h"
#include "log/SettingsRoot.h"
#include "overlay/PlaceholderName.h"
#include "overlay/SyncFolderLayout.h"
#include "overlay/SyncFolderProbe.h"

namespace ssio::doctor {

#ifdef _WIN64
extern const wchar_t kDoctorBitness[] = L"x64";
#else
extern const wchar_t kDoctorBitness[] = L"x86";
#endif

std::vector<Field> RegisteredFields(const RegisteredHandler& registered) {
  return {Field::Text("handler", nullptr, registered.handler->label),
          Field::Text("classId", L"class", registered.handler->classIdText),
          Field::Text("created", nullptr, Hex(registered.created)),
          Field::Text("server", L"server", registered.serverPath),
          Field::Text("serverVersion", L"version", registered.serverVersion),
          Field::Text("iconFile", L"icon", registered.iconFile),
          Field::Number("iconIndex", L"icon index", registered.iconIndex),
          Field::Number("iconFlags", nullptr, registered.iconFlags),
          Field::Number("priority", L"priority", registered.priority)};
}

std::vector<Field> LoadedFields(const LoadedModule& loaded) {
  return {Field::Text("process", L"process", loaded.process), Field::Number("processId", L"id", loaded.processId),
          Field::Text("module", L"module", loaded.path), Field::Text("moduleVersion", L"version", loaded.version)};
}

std::wstring SettingsKeyText() { return L"HKCU\\" + std::wstring(kSettingsKey); }

namespace {

// How the switch reads, for the finding.
std::wstring SwitchValueText(const StoredValue& value) {
  if (value.keyError == ERROR_FILE_NOT_FOUND) return L"missing: the key " + SettingsKeyText() + L" does not exist";
  if (value.keyError != ERROR_SUCCESS) return L"unreadable: " + ErrorText(DWORD(value.keyError));
  if (value.valueError != ERROR_SUCCESS) return L"missing";
  if (value.type == REG_DWORD) return std::to_wstring(value.FirstFourBytes());
  return RegTypeName(value.type) + L" data whose first four bytes are 0";
}

}  // namespace

namespace {

// What the linked decisions answer for an item, with the facts they do not
// keep, asked only where they explain a declined folder: an ID that is a
// folder, a type stored as text. Owns what it touches: it may run on a
// worker that outlives the question.
struct LinkedFacts {
  std::vector<LinkedAnswer> answers;  // in OurHandlers() order
  bool idIsFolder = false;
  bool syncWithoutId = false;
  TypeForm typeForm = TypeForm::kNumber;
  std::wstring typeText;
};

LinkedFacts GatherLinked(const std::wstring& path, bool isFolder) {
  LinkedFacts facts;
  bool notRoot = false, typeMismatch = true;
  for (const OurHandler& handler : OurHandlers()) {
    facts.answers.push_back(isFolder || handler.IsDone() ? DecideLinked(handler, path) : FolderAnswerForAFile());
    if (handler.IsDone()) continue;
    notRoot |= facts.answers.back().folderVerdict == FolderVerdict::kNotSyncFolderRoot;
    typeMismatch &= facts.answers.back().folderVerdict == FolderVerdict::kTypeMismatch;
  }
  if (!isFolder) return facts;
  if (notRoot) {
    DWORD id = GetFileAttributesW((path + kIdSuffix).c_str());
    facts.idIsFolder = id != INVALID_FILE_ATTRIBUTES && (id & FILE_ATTRIBUTE_DIRECTORY);
    // .sync is ID's folder: the part of the layout before its last name.
    const std::wstring sync = path + std::wstring(kIdSuffix).substr(0, std::wstring(kIdSuffix).find_last_of(L'\\'));
    DWORD folder = GetFileAttributesW(sync.c_str());
    facts.syncWithoutId = id == INVALID_FILE_ATTRIBUTES && folder != INVALID_FILE_ATTRIBUTES &&
                          (folder & FILE_ATTRIBUTE_DIRECTORY);
  }
  if (typeMismatch) {
    RecordFacts record = ReadRecordFacts(path);
    facts.typeForm = record.type;
    facts.typeText = record.typeText;
  }
  return facts;
}

void AddRegistrationFindings(const RegisteredHandler& registered, const ViewSlots& slots,
                             std::vector<Finding>& blocked) {
  if (!blocked.empty()) return;  // the slot list already says why
  if (registered.Usable()) return;
  Finding finding{FindingCode::kNotCreated};
  finding.handler = registered.handler->label;
  finding.other = ModuleBesideDoctor();
  finding.subject = registered.serverPath;
  finding.number = registered.created;
  const SlotEntry* entry = FindOurs(slots, *registered.handler);
  if (entry != nullptr && !entry->serverRegistered) finding.code = FindingCode::kNoServerEntry;
  else if (!registered.serverPath.empty() && GetFileAttributesW(registered.serverPath.c_str()) == INVALID_FILE_ATTRIBUTES)
    finding.code = FindingCode::kServerMissing;
  blocked.push_back(finding);
}

}  // namespace

WhyCommand::WhyCommand() {
  m_setting.userName = CurrentUserName();
  m_setting.enableOverlay = ReadStoredValue(HKEY_CURRENT_USER, kSettingsKey, kEnableOverlayValue, 0);
  m_setting.overlaysOn = IsOverlayEnabled();
  if (!m_setting.overlaysOn) {
    Finding off{FindingCode::kOverlaysOff};
    off.value = SwitchValueText(m_setting.enableOverlay);
    m_findings.push_back(off);
  }
  m_registered = CreateRegisteredHandlers();
  m_slots = ReadSlots(HKEY_LOCAL_MACHINE, ViewName(ExplorerView()), ExplorerView());
  for (size_t i = 0; i < OurHandlers().size(); ++i) {
    std::vector<Finding> blocked = SlotFindings(m_slots, OurHandlers()[i]);
    // COM in this process reads its own view; on 64-bit Windows an x86
    // doctor's COM is what 32-bit programs' file dialogs use.
    if (OwnView() == ExplorerView()) AddRegistrationFindings(m_registered[i], m_slots, blocked);
    for (const Finding& finding : blocked) {
      bool known = std::any_of(m_findings.begin(), m_findings.end(), [&](const Finding& f) {
        return f.code == finding.code && f.handler == finding.handler;
      });
      if (!known) m_findings.push_back(finding);
    }
    m_blocked.push_back(std::move(blocked));
  }
  if (OwnView() != ExplorerView())
    m_notes.push_back(L"this is the 32-bit doctor: the answers below come from the 32-bit module, what 32-bit "
                      L"programs' file dialogs show; the slots are judged in the " +
                      std::wstring(ViewName(ExplorerView())) + L" view Explorer reads; x64\\SyncOverlayDoctor.exe, "
                      L"found beside this one or beside the x64 module, asks Explorer's own module");
  // Other products' handlers, in this process only where its COM is the one
  // Explorer uses (an x86 doctor on 64-bit Windows hands why to the x64 one).
  if (OwnView() == ExplorerView()) {
    m_foreign = std::make_unique<ForeignHandlers>(m_slots, kAnswerLimitMs);
  }
  // Which processes hold which module: an install or upgrade takes effect in
  // a process only once it loads the module anew.
  m_loaded = FindLoadedModules();
  const RegisteredHandler& first = m_registered.front();
  if (first.Usable()) {
    bool explorerHasOurs = false;
    for (const LoadedModule& loaded : m_loaded.loaded) {
      bool registered = IsRegisteredModule(loaded, first.serverPath, first.serverVersion);
      explorerHasOurs |= registered && loaded.process == L"explorer.exe";
      if (registered) continue;
      Finding restart(FindingCode::kRestartNeeded);
      restart.subject = loaded.process;
      restart.number = loaded.processId;
      restart.value = loaded.path + L" (" + (loaded.version.empty() ? L"no version" : L"version " + loaded.version) + L")";
      restart.other = first.serverPath + L" (version " + first.serverVersion + L")";
      m_findings.push_back(restart);
    }
    // Under Wine the shell never loads overlay handlers, so an Explorer
    // without ours says nothing there.
    if (m_loaded.explorerReadable && !explorerHasOurs && WineVersion().empty()) {
      Finding restart(FindingCode::kRestartNeeded);
      restart.subject = L"explorer.exe";
      m_findings.push_back(restart);
    }
  }
  // What the log takes of this run, as it is: switched on is not written.
  LogReport log = MakeLogReport(0);
  if (log.Written())
    m_notes.push_back(L"the log is on: this run's own questions appear in it as SyncOverlayDoctor.exe:" +
                      std::to_wstring(GetCurrentProcessId()) + L", not as Explorer's (log --tail leaves them out)");
  for (const std::wstring& problem : log.Problems()) m_notes.push_back(L"log: " + problem);
}

ItemWhy WhyCommand::Explain(const std::wstring& path) const {
  // An empty or overlong path is refused before any system call.
  if (path.empty() || path.size() > kMaxPathChars) return Explain(path, INVALID_FILE_ATTRIBUTES, ERROR_SUCCESS);
  DWORD attributes = INVALID_FILE_ATTRIBUTES, error = ERROR_SUCCESS;
  std::wstring share;
  if (!BoundedAttributes(path, attributes, error, share)) return Unanswered(path, share);
  return Explain(path, attributes, error);
}

ItemWhy WhyCommand::Unanswered(const std::wstring& path, const std::wstring& share) const {
  ItemWhy item;
  item.path = path;
  item.deadShare = share;
  Judge(item, m_setting);
  return item;
}

bool BoundedAttributes(const std::wstring& path, DWORD& attributes, DWORD& error, std::wstring& share) {
  auto answer = Shares().Ask(path, kAnswerLimitMs, [path] {
    DWORD found = GetFileAttributesW(path.c_str());
    return std::make_pair(found, found == INVALID_FILE_ATTRIBUTES ? GetLastError() : DWORD(ERROR_SUCCESS));
  }, share);
  if (!answer) return false;
  attributes = answer->first;
  error = answer->second;
  return true;
}

ItemWhy WhyCommand::Explain(const std::wstring& path, DWORD attributes) const {
  return Explain(path, attributes, attributes == INVALID_FILE_ATTRIBUTES ? ERROR_FILE_NOT_FOUND : ERROR_SUCCESS);
}

ItemWhy WhyCommand::Explain(const std::wstring& path, DWORD attributes, DWORD error) const {
  ItemWhy item;
  item.path = path;
  if (path.empty() || path.size() > kMaxPathChars) {
    Finding bad{path.empty() ? FindingCode::kEmptyPath : FindingCode::kPathTooLong};
    bad.number = int64_t(path.size());
    item.findings.push_back(bad);
    Judge(item, m_setting);
    return item;
  }
  item.exists = attributes != INVALID_FILE_ATTRIBUTES;
  if (!item.exists) {
    item.error = error;
    Finding missing{FindingCode::kNoSuchItem};
    missing.subject = path;
    missing.number = item.error;
    item.findings.push_back(missing);
    Judge(item, m_setting);
    return item;
  }
  item.isFolder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  item.placeholder = !item.isFolder && IsPlaceholderName(path.c_str(), path.size());
  // The linked decisions and the facts behind them, within the limit where
  // the item is on a share.
  std::wstring share;
  const bool isFolder = item.isFolder;
  auto linked = Shares().Ask(path, kListLimitMs, [path, isFolder] { return GatherLinked(path, isFolder); }, share);
  if (!linked) return Unanswered(path, share);
  item.idIsFolder = linked->idIsFolder;
  item.syncWithoutId = linked->syncWithoutId;
  item.typeForm = linked->typeForm;
  item.typeText = linked->typeText;
  for (size_t i = 0; i < OurHandlers().size(); ++i) {
    HandlerWhy why;
    why.handler = &OurHandlers()[i];
    why.linked = linked->answers[i];
    why.comUsable = m_registered[i].Usable();
    why.com = m_registered[i].Ask(path);
    why.comClaimed = why.com == S_OK;
    why.blockedBy = m_blocked[i];
    const SlotEntry* entry = FindOurs(m_slots, *why.handler);
    why.position = entry != nullptr ? entry->position : 0;
    why.priority = m_registered[i].priority;
    item.handlers.push_back(std::move(why));
  }
  if (m_foreign) {
    for (size_t index : m_foreign->Claiming(path)) {
      const ForeignHandler& other = m_foreign->Handlers()[index];
      item.others.push_back({other.keyName, other.position, other.priority});
    }
    item.othersHung = m_foreign->Hung();
  }
  item.shell = AskShell(path, m_registered);
  Judge(item, m_setting);
  for (Finding& finding : item.findings) {
    if (finding.code != FindingCode::kModuleDiffers) continue;
    for (const RegisteredHandler& registered : m_registered)
      if (finding.handler == registered.handler->label) {
        finding.subject = registered.serverPath;
        finding.value = registered.serverVersion;
      }
    finding.other = ModuleVersionText();
  }
  return item;
}

}  // namespace ssio::doctor
