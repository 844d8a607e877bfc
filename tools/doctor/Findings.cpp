/*
 * Puts a finding into words: a name for its code, a sentence saying what is wrong and another
 * saying what to do next. FindingText and NextStep each switch on the code, and the code decides
 * what subject, value, other and number mean, so whoever fills a Finding must follow the case that
 * reads it. WriteFinding puts the raw fields and both sentences into JSON, while PrintedFinding
 * prints the sentences for the console. No state is kept, so the functions can be called in
 * whatever order suits.
 */
#include "doctor/Findings.h"

#include "doctor/Console.h"
#include "doctor/RegistryNames.h"
#include "doctor/Slots.h"
#include "log/SettingsRoot.h"
#include "overlay/SyncFolderProbe.h"

namespace ssio::doctor {
namespace {

struct CodeRow {
  FindingCode code;
  const wchar_t* name;
};

// One row per code, in the order of the enum.
const CodeRow kCodes[] = {
    {FindingCode::kOverlaysOff, L"overlaysOff"},
    {FindingCode::kOwnerCase, L"ownerCase"},
    {FindingCode::kOwnerForm, L"ownerForm"},
    {FindingCode::kOwnerMissing, L"ownerMissing"},
    {FindingCode::kOtherOwner, L"otherOwner"},
    {FindingCode::kRecordMissing, L"recordMissing"},
    {FindingCode::kRecordDamaged, L"recordDamaged"},
    {FindingCode::kRecordTooLarge, L"recordTooLarge"},
    {FindingCode::kTypeNotNumber, L"typeNotNumber"},
    {FindingCode::kTypeUnknown, L"typeUnknown"},
    {FindingCode::kTypeMissing, L"typeMissing"},
    {FindingCode::kIdIsFolder, L"idIsFolder"},
    {FindingCode::kIdMissing, L"idMissing"},
    {FindingCode::kNotRegistered, L"notRegistered"},
    {FindingCode::kNoServerEntry, L"noServerEntry"},
    {FindingCode::kServerMissing, L"serverMissing"},
    {FindingCode::kNotCreated, L"notCreated"},
    {FindingCode::kOlderOursTakeSlots, L"olderOursTakeSlots"},
    {FindingCode::kForeignTakeSlots, L"foreignTakeSlots"},
    {FindingCode::kIdentifiersUnreadable, L"identifiersUnreadable"},
    {FindingCode::kModuleDiffers, L"moduleDiffers"},
    {FindingCode::kShellDiffers, L"shellDiffers"},
    {FindingCode::kOtherWins, L"otherWins"},
    {FindingCode::kHandlerHangs, L"handlerHangs"},
    {FindingCode::kRestartNeeded, L"restartNeeded"},
    {FindingCode::kShareNotAnswering, L"shareNotAnswering"},
    {FindingCode::kOutOfMemory, L"outOfMemory"},
    {FindingCode::kNoSuchItem, L"noSuchItem"},
    {FindingCode::kPathTooLong, L"pathTooLong"},
    {FindingCode::kEmptyPath, L"emptyPath"},
};

std::wstring Quoted(const std::wstring& text) { return L"\"" + text + L"\""; }

// The quotes keep blanks at the start of a name visible: the names " A" and "B" give " A", "B"
// with both pairs of quotes. An empty list gives an empty string.
std::wstring NameList(const std::vector<std::wstring>& names) {
  std::wstring list;
  for (const std::wstring& name : names) list += (list.empty() ? L"" : L", ") + Quoted(name);
  return list;
}

// A product P with the entries A and B reads P: 2 entries ("A", "B"), and the next product follows
// after a semicolon. A group's server is not told here; it appears in the JSON.
std::wstring Groups(const Finding& f) {
  std::wstring text;
  for (const EntryGroup& group : f.groups) {
    text += (text.empty() ? L"" : L"; ") + group.product + L": " + std::to_wstring(group.names.size()) +
            (group.names.size() == 1 ? L" entry (" : L" entries (") + NameList(group.names) + L")";
  }
  return text;
}

// One finding can stand for several of our handlers, their names joined by commas in handler. A
// comma therefore selects the plural, here and twice more in CutOffText, and a single handler's
// name must not contain one.
std::wstring Ours(const Finding& f) {
  return f.handler.find(L',') == std::wstring::npos ? L"the " + f.handler + L" overlay"
                                                    : L"our overlays " + f.handler;
}

// The value is text because it may hold several positions, such as "17, 18", to match the handlers
// listed. The number is how many entries ahead have to go before ours fit, the same count NextStep
// gives for other products' entries.
std::wstring CutOffText(const Finding& f) {
  return Ours(f) + (f.handler.find(L',') == std::wstring::npos ? L" is number " : L" are numbers ") + f.value +
         L" in Explorer's list, past the " + std::to_wstring(kUsableSlots) + L" it can show; ahead of " +
         (f.handler.find(L',') == std::wstring::npos ? L"it" : L"them") + L": " + Groups(f) + L"; remove " +
         std::to_wstring(f.number) + L" ahead for ours to fit";
}

// "with a trailing space", "with the domain prefix "CORP\"".
std::wstring OwnerDifference(const std::wstring& owner, const std::wstring& user) {
  std::wstring parts;
  auto add = [&parts](const std::wstring& part) { parts += (parts.empty() ? L"with " : L" and ") + part; };
  size_t first = owner.find_first_not_of(L" \t"), last = owner.find_last_not_of(L" \t");
  if (first != std::wstring::npos && first > 0) add(L"leading blanks");
  // In "ann " the last letter is at 2 and the size is 4, so last + 2 equals the size and exactly
  // one character trails. With more the wording is plural.
  if (last != std::wstring::npos && last + 1 < owner.size()) add(last + 2 == owner.size() ? L"a trailing space" : L"trailing blanks");
  std::wstring trimmed = first == std::wstring::npos ? owner : owner.substr(first, last - first + 1);
  size_t slash = trimmed.find_last_of(L'\\');
  if (slash != std::wstring::npos) add(L"the domain prefix " + Quoted(trimmed.substr(0, slash + 1)));
  // The comparison starts after the last backslash, so a prefix already reported is not counted
  // again as a difference. FALSE makes it case-sensitive.
  if (CompareStringOrdinal(trimmed.c_str() + (slash == std::wstring::npos ? 0 : slash + 1), -1, user.c_str(), -1,
                           FALSE) != CSTR_EQUAL)
    add(L"other letter case");
  return parts;
}

// For findings about one handler at most; an empty name gives the general wording. Ours is the one
// that can take a list.
std::wstring Overlay(const Finding& finding) {
  return finding.handler.empty() ? std::wstring(L"the overlay") : L"the " + finding.handler + L" overlay";
}

// Begins with "then", so it has to follow another step. Cases where restarting is the whole advice
// use their own words.
const wchar_t kRestartExplorer[] = L"then restart Explorer (sign out and in, or restart Windows)";

}  // namespace

const wchar_t* CodeName(FindingCode code) {
  for (const CodeRow& row : kCodes)
    if (row.code == code) return row.name;
  return L"unknown";
}

// These three codes are about the path that was asked for, not about the state of a sync folder, a
// handler or Explorer.
bool IsInputError(FindingCode code) {
  return code == FindingCode::kNoSuchItem || code == FindingCode::kPathTooLong || code == FindingCode::kEmptyPath;
}

// The switch has no default: a code without a case falls through to the "?" at the end. A new code
// needs a case here and in NextStep, and a row in kCodes.
std::wstring FindingText(const Finding& f) {
  switch (f.code) {
    case FindingCode::kOverlaysOff:
      return L"overlays are switched off for this user (" + std::wstring(kEnableOverlayValue) + L" is " + f.value + L")";
    // In the owner cases value is the name in the folder's record and other is this user's name.
    // NextStep relies on the same roles when it says whom to sign in as.
    case FindingCode::kOwnerCase:
      return L"the sync folder " + f.subject + L" is set up for " + Quoted(f.value) +
             L", which differs from this user's name " + Quoted(f.other) +
             L" only in letter case; overlays show only for the exact name";
    case FindingCode::kOwnerForm:
      return L"the sync folder " + f.subject + L" is set up for " + Quoted(f.value) + L", which is this user's name " +
             Quoted(f.other) + L" " + OwnerDifference(f.value, f.other) + L"; overlays show only for the exact name";
    case FindingCode::kOwnerMissing:
      return L"the sync folder " + f.subject + L"'s record names no owner, so its overlays show for no one";
    case FindingCode::kOtherOwner:
      return L"the sync folder " + f.subject + L" belongs to another user (" + Quoted(f.value) + L", this user is " +
             Quoted(f.other) + L")";
    case FindingCode::kRecordMissing:
      return L"the sync folder " + f.subject + L" has lost its record (the _TYPE data of .sync\\ID cannot be read)";
    case FindingCode::kRecordDamaged:
      return L"the sync folder " + f.subject + L" has a damaged record (.sync\\ID's _TYPE data does not parse)";
    case FindingCode::kRecordTooLarge:
      return L"the sync folder " + f.subject + L" has a damaged record (.sync\\ID's _TYPE data is over " +
             SizeText(kMaxRecordBytes) + L")";
    case FindingCode::kTypeNotNumber:
      return L"the sync folder " + f.subject + L" has a damaged record: its type is stored as the text " +
             Quoted(f.value) + L", not as a number";
    // The number is the type as stored, shown so that the reader can compare it with the two
    // accepted values.
    case FindingCode::kTypeUnknown:
      return L"the sync folder " + f.subject + L" has a damaged record: its type " + std::to_wstring(f.number) +
             L" is neither read-write (2) nor read-only (1)";
    case FindingCode::kTypeMissing:
      return L"the sync folder " + f.subject + L" has a damaged record: it says neither read-write nor read-only "
             L"(its type is missing)";
    case FindingCode::kIdMissing:
      return f.subject + L" has a .sync folder but no ID file in it, so it is not a sync folder: adding it in the "
             L"Veltaro Sync client did not finish, or the file was removed";
    case FindingCode::kIdIsFolder:
      return L"" + f.subject + L"\\.sync\\ID is a folder, not a file, so this is not a sync folder";
    case FindingCode::kNotRegistered:
      return Overlay(f) + L" is not registered in the registry view Explorer reads";
    case FindingCode::kNoServerEntry:
      return Overlay(f) + L" is registered without a server file in the registry view Explorer reads";
    case FindingCode::kServerMissing:
      return Overlay(f) + L"'s server file is missing: " + f.subject;
    // An empty subject means the file's path is not known, and general words take its place.
    case FindingCode::kNotCreated:
      return Overlay(f) + L" cannot be started from " + (f.subject.empty() ? L"its registered file" : f.subject) +
             L": the file does not load";
    // Both codes share one sentence, since the trouble is the same; they part in NextStep, where
    // the remedy depends on whose entries are ahead.
    case FindingCode::kOlderOursTakeSlots:
    case FindingCode::kForeignTakeSlots:
      return CutOffText(f);
    case FindingCode::kIdentifiersUnreadable:
      return L"the list of overlay entries cannot be read (error " + std::to_wstring(f.number) +
             L"), so Explorer cannot read it either";
    // One flag serves both answers: claims is the installed module's, and the doctor's is its
    // opposite. With claims true the text says the module answers yes where the doctor answers no.
    case FindingCode::kModuleDiffers:
      return Overlay(f) + L": the installed module " + f.subject + L" (" +
             (f.value.empty() ? L"no version" : L"version " + f.value) + L") answers " +
             (f.claims ? L"yes" : L"no") + L" where this doctor's version " + f.other + L" answers " +
             (f.claims ? L"no" : L"yes");
    // Zero stands for no overlay at all, so it gets words instead of being printed as a number.
    case FindingCode::kShellDiffers:
      return L"Windows itself draws " + (f.number == 0 ? std::wstring(L"no overlay")
                                                       : L"overlay number " + std::to_wstring(f.number)) +
             L" here, not what our handlers answer";
    case FindingCode::kOtherWins:
      return L"another product's overlay " + NameList(f.names) + L" also claims this item and comes first (priority " +
             std::to_wstring(f.number) + L"): Explorer shows one overlay per item, so it shows that one instead of " +
             Overlay(f);
    // The number is the time limit in milliseconds, as it is for kShareNotAnswering: 5000 is told
    // as 5 seconds.
    case FindingCode::kHandlerHangs:
      return L"another product's overlay handler " + NameList(f.names) + L" did not answer within " +
             std::to_wstring(f.number / 1000) + L" seconds: Explorer waits for it too, so folders are slow to show "
             L"and overlays may be missing";
    case FindingCode::kRestartNeeded:
      // An empty value means the process has no module of ours loaded; otherwise value is the one
      // it still holds and other the installed one. The number is the process id in both
      // sentences.
      if (f.value.empty())
        return f.subject + L" (process " + std::to_wstring(f.number) +
               L") has not loaded the Veltaro Sync module: it loads overlays only when it starts";
      return f.subject + L" (process " + std::to_wstring(f.number) + L") still holds " + f.value +
             L", not the installed " + f.other;
    case FindingCode::kShareNotAnswering:
      return L"the network share " + f.subject + L" did not answer within " + std::to_wstring(f.number / 1000) +
             L" seconds: Explorer shows no overlay on its items until it answers again, and the doctor asked it "
             L"nothing more";
    case FindingCode::kOutOfMemory: return L"the check ran out of memory";
    case FindingCode::kNoSuchItem: return L"no such item: " + f.subject;
    case FindingCode::kPathTooLong:
      return L"a path of " + std::to_wstring(f.number) + L" characters is longer than Windows allows (32,767)";
    case FindingCode::kEmptyPath: return L"an empty path names no item";
  }
  return L"?";
}

// Uses the same fields as FindingText, with the same meaning for each code. A code without a case
// gives an empty step.
std::wstring NextStep(const Finding& f) {
  std::wstring key = L"HKEY_CURRENT_USER\\" + std::wstring(kSettingsKey);
  switch (f.code) {
    case FindingCode::kOverlaysOff:
      // The reg command is complete, so it can be pasted as it stands; /f makes it overwrite an
      // existing value without asking.
      return L"switch overlays on in the Veltaro Sync client, or set the DWORD value " +
             std::wstring(kEnableOverlayValue) + L" to 1 under " + key + L" (reg add \"" + key + L"\" /v " +
             kEnableOverlayValue + L" /t REG_DWORD /d 1 /f); Explorer shows it for items it "
             L"draws afresh";
    case FindingCode::kOwnerCase:
    case FindingCode::kOwnerForm:
      return L"the folder is yours under another spelling: in the Veltaro Sync client, signed in as " + Quoted(f.other) +
             L", remove the folder and add it again, which writes your exact name";
    case FindingCode::kOwnerMissing:
      return L"remove the folder from the Veltaro Sync client and add it again, which writes a record with your name";
    case FindingCode::kOtherOwner:
      return L"ask the folder's owner (" + Quoted(f.value) +
             L") to share it with you, or add the folder in the Veltaro Sync client under your own account";
    // Whatever is wrong with the record, adding the folder again writes a new one, so these codes
    // share one step.
    case FindingCode::kRecordMissing:
    case FindingCode::kRecordDamaged:
    case FindingCode::kRecordTooLarge:
    case FindingCode::kTypeNotNumber:
    case FindingCode::kTypeUnknown:
    case FindingCode::kTypeMissing:
      return L"remove the folder from the Veltaro Sync client and add it again, which writes a new record";
    case FindingCode::kIdMissing:
      return L"add the folder again in the Veltaro Sync client; if it is no longer meant to be synced, its .sync "
             L"folder can be deleted";
    case FindingCode::kIdIsFolder:
      return L"if this should be a sync folder, add it again in the Veltaro Sync client; otherwise nothing to do";
    case FindingCode::kNotRegistered:
    case FindingCode::kNoServerEntry:
    case FindingCode::kServerMissing:
    case FindingCode::kNotCreated:
      // Here other is the path of a module beside the doctor; when it is empty there is nothing to
      // register and reinstalling is the advice left. With /n and /i:S regsvr32 calls the module's
      // DllInstall with "S" and skips DllRegisterServer.
      if (!f.other.empty())
        return L"register the module beside this doctor, as an administrator: regsvr32 /n /i:S \"" + f.other +
               L"\" (or reinstall Veltaro Sync), " + std::wstring(kRestartExplorer);
      return L"reinstall Veltaro Sync (run its setup program again), " + std::wstring(kRestartExplorer);
    case FindingCode::kOlderOursTakeSlots:
      return L"remove the older entries (run SyncOverlayDoctor slots --fix-ours as an administrator; it removes "
             L"only entries of older Veltaro Sync versions), " + std::wstring(kRestartExplorer);
    // Unlike the case above, the entries ahead may belong to other products, so the step tells how
    // many must go and leaves the choice to the user.
    case FindingCode::kForeignTakeSlots:
      return L"Explorer shows only " + std::to_wstring(kUsableSlots) + L" overlays: remove " +
             std::to_wstring(f.number) + L" of the entries ahead of ours (slots --fix-ours removes our older ones); "
             L"which other products to uninstall or whose overlays to remove is your choice; " +
             std::wstring(kRestartExplorer);
    case FindingCode::kIdentifiersUnreadable:
      return L"an administrator should give Users read access to that registry key again, or reinstall Veltaro "
             L"Sync";
    case FindingCode::kModuleDiffers:
      return L"reinstall Veltaro Sync so the module and this doctor are of one version, " +
             std::wstring(kRestartExplorer);
    case FindingCode::kShellDiffers:
      return L"restart Explorer; if it stays, another product's overlay is taking this item (see slots)";
    case FindingCode::kOtherWins:
      return L"which product's overlay matters more is your choice: removing that product, or its overlays, lets "
             L"ours show; " + std::wstring(kRestartExplorer);
    case FindingCode::kHandlerHangs:
      return L"update or remove that product (its maker may have a newer version); which to keep is your choice; " +
             std::wstring(kRestartExplorer);
    case FindingCode::kRestartNeeded:
      // Explorer comes back through signing out, whereas another program that loaded the overlays
      // just has to be closed and started again. The name is matched in exactly this spelling.
      if (f.subject == L"explorer.exe") return L"restart Explorer (sign out and in, or restart Windows)";
      return L"close " + f.subject + L" and start it again";
    case FindingCode::kShareNotAnswering:
      return L"check the network connection and that the server of " + f.subject +
             L" is on; the overlays come back by themselves once it answers";
    case FindingCode::kOutOfMemory: return L"close some programs and ask again";
    case FindingCode::kNoSuchItem: return L"check the path: copy it from Explorer's address bar";
    case FindingCode::kPathTooLong:
    case FindingCode::kEmptyPath: return L"check the path";
  }
  return L"";
}

// Writes each field whatever the code, empty ones too, so the object has the same keys for all
// findings and a reader need not test for them.
void WriteFinding(const Finding& f, JsonWriter& json, const char* key) {
  json.BeginObject(key);
  json.String("code", CodeName(f.code));
  json.String("handler", f.handler);
  json.String("subject", f.subject);
  json.String("value", f.value);
  json.String("other", f.other);
  json.BeginArray("names");
  for (const std::wstring& name : f.names) json.String(name);
  json.EndArray();
  json.Number("number", f.number);
  json.Bool("claims", f.claims);
  json.BeginArray("groups");
  for (const EntryGroup& group : f.groups) {
    json.BeginObject();
    json.String("product", group.product);
    json.String("server", group.server);
    json.BeginArray("names");
    for (const std::wstring& name : group.names) json.String(name);
    json.EndArray();
    json.EndObject();
  }
  json.EndArray();
  // The sentences are built by the same functions the console uses, so JSON and text agree. They
  // go to the writer without Visible, which belongs to the printed form.
  json.String("text", FindingText(f));
  json.String("next", NextStep(f));
  json.EndObject();
}

void WriteFindings(const char* key, const std::vector<Finding>& findings, JsonWriter& json) {
  json.BeginArray(key);
  for (const Finding& finding : findings) WriteFinding(finding, json);
  json.EndArray();
}

// Value, other, names, number, claims and groups are not compared: two findings that differ only
// in, say, a process id count as the same.
bool SameFinding(const Finding& a, const Finding& b) {
  return a.code == b.code && a.handler == b.handler && a.subject == b.subject;
}

// Keeps the part before the first semicolon, so a slot finding loses its list of entries ahead and
// an owner finding its closing remark. Without a semicolon find gives npos and substr returns the
// whole text.
std::wstring ShortFindingText(const Finding& finding) {
  std::wstring text = FindingText(finding);
  return text.substr(0, text.find(L';'));
}

// Visible is applied to the finished sentences, while the indent and line breaks are added outside
// it and so keep their effect. The result is two lines, the next step set two blanks deeper.
std::wstring PrintedFinding(const Finding& finding, const std::wstring& indent) {
  // Paths, owners and names come from a user's files: shown, never obeyed.
  return indent + L"FINDING: " + Visible(FindingText(finding)) + L"\n" + indent + L"  next: " +
         Visible(NextStep(finding)) + L"\n";
}

}  // namespace ssio::doctor
