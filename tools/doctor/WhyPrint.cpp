// Why as text: the run's facts once, then each item, or one line an item
// for a tree. Text from users' files is shown escaped.
#include <algorithm>
#include <cwchar>

#include "doctor/Bounded.h"
#include "doctor/Console.h"
#include "doctor/RegistryNames.h"
#include "doctor/WhyParts.h"
#include "overlay/VerdictText.h"

namespace ssio::doctor {
namespace {

// Describes the stored switch in one of three forms: key not opened, value not set, or the value
// with its type. The key is tested first because the value's error says nothing until the key has
// opened.
std::wstring EnableOverlayText(const Setting& setting) {
  const StoredValue& value = setting.enableOverlay;
  if (value.keyError != ERROR_SUCCESS)
    return std::wstring(kEnableOverlayValue) + L": the key " + SettingsKeyText() + L" cannot be opened (" +
           (value.keyError == ERROR_FILE_NOT_FOUND ? L"it does not exist" : ErrorText(DWORD(value.keyError))) + L")";
  if (value.valueError != ERROR_SUCCESS) return std::wstring(kEnableOverlayValue) + L": not set under " + SettingsKeyText();
  // Quotes set other types apart from a number: a REG_DWORD of 1 reads 1, while a string holding
  // the same digit reads "1".
  std::wstring shown = value.type == REG_DWORD ? std::to_wstring(value.FirstFourBytes()) : L"\"" + value.Text() + L"\"";
  return std::wstring(kEnableOverlayValue) + L": " + shown + L" (" + RegTypeName(value.type) + L") under " + SettingsKeyText();
}

// A record as read: no fields where it did not parse (the module then reads
// every field as its default), "missing" where a field is absent.
std::wstring RecordText(const ItemWhy& item, const HandlerWhy& why) {
  const RecordStatus status = StatusOf(why);
  if (status != RecordStatus::kRead) return std::wstring(TextOf(kRecordStatusText, status).description) + L", no field read";
  const SyncFolderRecord& record = RecordOf(why);
  std::wstring type = L"type " + std::to_wstring(record.type);
  // GatherLinked looks up the form of the type only when every folder handler answered a type
  // mismatch; otherwise it stays a number and the text above stands. It describes the item's own
  // record, so it must not be applied to a Done handler, whose record belongs to the root it
  // found.
  if (!why.handler->IsDone() && item.typeForm == TypeForm::kMissing) type = L"type missing";
  if (!why.handler->IsDone() && item.typeForm == TypeForm::kText) type = L"type stored as the text \"" + Visible(item.typeText) + L"\"";
  // The quotes make blanks around a name visible. OwnerCode treats such a name as a finding of its
  // own, so "ann " must not look like "ann".
  return type + L", Done marks " + (record.mode ? L"on" : L"off") + L", " +
         (record.owner.empty() ? std::wstring(L"no owner") : L"owner \"" + Visible(record.owner) + L"\"");
}

}  // namespace

// Prints what holds for the whole run. It has to come before the items, since Print shortens a
// finding already listed here to a line that says it was said above. The text is collected first
// and printed in one call.
void WhyCommand::PrintSetting() const {
  std::wstring out = L"user \"" + Visible(m_setting.userName) + L"\" (a sync folder's owner must be exactly this name)\n";
  out += EnableOverlayText(m_setting) + L" -> overlays " + (m_setting.overlaysOn ? L"on" : L"OFF") + L"\n";
  for (const RegisteredHandler& registered : m_registered) {
    out += L"registered " + std::wstring(registered.handler->label) + L": ";
    if (!registered.Usable()) {
      out += L"cannot be started" + (registered.serverPath.empty() ? L"" : L" from " + Visible(registered.serverPath)) +
             L"\n";
      // Without a started handler the fields are left out; the line names the server path only if
      // one was found.
      continue;
    }
    out += PrintFields(RegisteredFields(registered)) + L"\n";
  }
  // These are the decisions linked into the doctor itself. They can be of another version than the
  // registered module listed above, which is why each item compares the two answers.
  out += L"this doctor's decisions: module version " + std::wstring(ModuleVersionText()) + L" (answered by the " +
         kDoctorBitness + L" doctor)\n";
  for (const LoadedModule& loaded : m_loaded.loaded) out += L"loaded by " + PrintFields(LoadedFields(loaded)) + L"\n";
  if (m_loaded.loaded.empty()) out += L"loaded by no running process this doctor can look into\n";
  for (const std::wstring& note : m_notes) out += L"note: " + note + L"\n";
  for (const Finding& finding : m_findings) out += PrintedFinding(finding, L"");
  ssio::doctor::Print(out);
}

// Prints one item in full: each of our handlers with its linked answer, record and installed
// module's answer, then other products' claims, the resulting state and the findings. It expects
// an item that Judge has been through.
void WhyCommand::Print(const ItemWhy& item) const {
  std::wstring out = L"\n" + Visible(item.path);
  // A refused or missing path has no handlers to show, so its findings are the whole answer.
  if (!item.exists) {
    out += L"\n";
    for (const Finding& finding : item.findings) out += PrintedFinding(finding, L"  ");
    ssio::doctor::Print(out);
    return;
  }
  out += item.isFolder ? L" (folder)\n" : (item.placeholder ? L" (file, placeholder .qvph)\n" : L" (file, not a placeholder)\n");
  for (const HandlerWhy& why : item.handlers) {
    wchar_t head[64];
    // The padding gives an 18-character column for labels of up to five characters. The reason is
    // appended outside the buffer, so its length is not held to 64.
    swprintf(head, 64, L"  %-5ls %-9ls ", why.handler->label, why.linked.claimed ? L"claims" : L"declines");
    out += head + std::wstring(why.linked.reason) + L"\n";
    if (why.handler->IsDone() && !why.linked.done.candidates.empty()) {
      out += L"        sync folder " + (why.linked.done.root.empty() ? L"(none)" : Visible(why.linked.done.root)) +
             L"; folders looked at:";
      for (const std::wstring& candidate : why.linked.done.candidates) out += L" \"" + Visible(candidate) + L"\"";
      out += L"\n";
    }
    // The Done decision reads a record only once it found a root.
    if ((!why.handler->IsDone() || !why.linked.done.root.empty()) && StatusOf(why) != RecordStatus::kNoStream) {
      out += L"        record: " + RecordText(item, why) + L"\n";
    }
    // Two independent facts share the line. The first compares the installed module with the
    // linked decision: linked claims and installed declines gives "declines: DIFFERS". The second
    // tells whether a slot or registration problem would keep Explorer from showing the handler,
    // whatever it answered.
    out += std::wstring(L"        installed module: ") +
           (!why.comUsable ? L"not started"
            : why.comClaimed == why.linked.claimed ? (why.comClaimed ? L"claims too" : L"declines too")
                                                   : (why.comClaimed ? L"claims: DIFFERS" : L"declines: DIFFERS")) +
           (why.blockedBy.empty() ? L"; inside Explorer's " + std::to_wstring(kUsableSlots) + L" slots\n"
                                  : std::wstring(L"; cannot show in Explorer (below)\n"));
  }
  for (const OtherClaim& other : item.others)
    out += L"  another product's \"" + other.keyName + L"\" (number " + std::to_wstring(other.position) +
           L", priority " + std::to_wstring(other.priority) + L") claims it too\n";
  if (!item.othersHung.empty())
    out += L"  note: another product's \"" + item.othersHung +
           L"\" did not answer within " + AnswerLimitText() + L" (it would hang Explorer too); it is not asked further\n";
  out += L"  " + StateText(item) + L"\n";
  if (item.shell.asked) out += L"  Windows draws overlay number " + std::to_wstring(item.shell.overlayIndex) + L"\n";
  else out += L"  shell: " + item.shell.absentBecause + L"\n";
  for (const Finding& finding : item.findings) {
    // A run finding (the slots, a registration) is said once, above.
    bool said = std::any_of(m_findings.begin(), m_findings.end(), [&](const Finding& f) { return SameFinding(f, finding); });
    out += said ? L"  FINDING (said above): " + Visible(ShortFindingText(finding)) + L"\n" : PrintedFinding(finding, L"  ");
  }
  ssio::doctor::Print(out);
}

// Prints one item of a tree as a single row: its path below top, each handler's answer, what
// shows, and the first finding or else the reason.
void WhyCommand::PrintLine(const ItemWhy& item, const std::wstring& top) const {
  // The extra one skips the separator, so top is expected without a trailing backslash. With top
  // C:\Sync, seven characters long, C:\Sync\a\b.txt is cut at 8 and gives a\b.txt. A path that
  // does not start with top stays whole.
  std::wstring label = item.path.compare(0, top.size(), top) == 0 && item.path.size() > top.size()
                           ? item.path.substr(top.size() + 1)
                           : item.path;
  if (item.path == top) label = L".";
  if (item.isFolder) label += L"\\";
  label = Visible(label);
  wchar_t line[128];
  swprintf(line, 128, L"%-36ls", label.c_str());
  std::wstring out = line;
  for (const HandlerWhy& why : item.handlers) {
    // The answer shown is the installed module's, not the linked one. The exclamation mark flags a
    // disagreement, and only for a module that started: "-!" means it declines what the linked
    // decision claims.
    swprintf(line, 128, L" %ls:%ls%ls", why.handler->label, why.comClaimed ? L"yes" : L"-",
             why.comUsable && why.comClaimed != why.linked.claimed ? L"!" : L"");
    out += line;
  }
  // The dash also stands for an item on which another product's overlay wins.
  swprintf(line, 128, L"  %-5ls ", item.shown ? item.shown->label : L"-");
  out += line;
  // One row has room for one finding, so only the first is given and the full print holds the
  // rest. The reason can be null when no handler was asked, hence the test.
  if (!item.findings.empty())
    out += L"FINDING: " + Visible(ShortFindingText(item.findings.front()));
  else if (item.reason != nullptr)
    out += item.reason->linked.reason;
  ssio::doctor::Print(out + L"\n");
}

}  // namespace ssio::doctor
