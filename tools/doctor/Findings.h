#pragma once
// What the doctor found wrong, as a code with its facts. The English (what
// is wrong and what to do next, for a person who is not a developer) and the
// JSON are made from these only when the report is printed, so the checks
// never compare texts.
#include <cstdint>
#include <string>
#include <vector>

#include "doctor/Json.h"

namespace ssio::doctor {

enum class FindingCode {
  kOverlaysOff,          // EnableOverlay 0, missing or unreadable: value
  kOwnerCase,            // the record's owner (value) differs from the user (other) only in letter case
  kOwnerForm,            // the owner (value) is the user (other) with blanks around it or a DOMAIN\ prefix
  kOwnerMissing,         // the record names no owner (subject)
  kOtherOwner,           // the record's owner (value) is not the user (other)
  kRecordMissing,        // a root (subject) whose record cannot be read
  kRecordDamaged,        // a root (subject) whose record is not a bencoded dictionary
  kRecordTooLarge,       // a root (subject) whose record is over kMaxRecordBytes
  kTypeNotNumber,        // the record's "type" is stored as text (value)
  kTypeUnknown,          // the record's "type" is a number of no folder kind (number)
  kTypeMissing,          // the record has no "type"
  kIdIsFolder,           // subject\.sync\ID is a folder, not a file
  kIdMissing,            // subject\.sync is a folder without ID
  // Registration findings; other: a module of this version beside the doctor that could be registered.
  kNotRegistered,        // handler has no identifier in Explorer's view
  kNoServerEntry,        // handler's class has no InprocServer32 in Explorer's view
  kServerMissing,        // handler's server file (subject) is missing
  kNotCreated,           // handler cannot be created through COM (number: HRESULT), server subject
  // Ours past the cut-off, one finding for all of them (handler: "Done, RO"; value: their positions; number: how
  // many entries ahead must go; groups: the entries ahead, by product). Older: removing our other versions'
  // entries is enough; foreign: other products' entries must go too.
  kOlderOursTakeSlots,
  kForeignTakeSlots,
  kIdentifiersUnreadable,  // the identifiers key of Explorer's view cannot be read (number: error)
  kModuleDiffers,        // the registered module (subject, value: version) answers otherwise than this build
  kShellDiffers,         // the shell's own answer (number: overlay index) differs
  kOtherWins,            // names[0], another product's handler (number: its priority), claims first
  kHandlerHangs,         // names[0], another product's handler, did not answer within number ms
  kRestartNeeded,        // process subject (number: id) holds value, not the registered other; value empty: none loaded
  kShareNotAnswering,    // the network share (subject) did not answer within number ms
  kOutOfMemory,
  kNoSuchItem,           // input: subject does not exist (number: error)
  kPathTooLong,          // input: number characters
  kEmptyPath,            // input
};

// Entries of one product: its server file and who made it.
struct EntryGroup {
  std::wstring product;  // "Acme Corp, Acme Drive", or the file name, or a note that there is no server file
  std::wstring server;
  std::vector<std::wstring> names;
};

struct Finding {
  explicit Finding(FindingCode what = FindingCode::kOutOfMemory) : code(what) {}
  FindingCode code;
  std::wstring handler;             // RW, RO, Done, or empty
  std::wstring subject;             // the path, folder or file it concerns
  std::wstring value;               // a stored value as read
  std::wstring other;               // what it was compared with
  std::vector<std::wstring> names;  // identifier names it concerns
  int64_t number = 0;
  bool claims = false;              // our handler claims the item, but it does not show
  std::vector<EntryGroup> groups;   // the slot cut-off's entries ahead of ours
};

// The stable name for --json, such as "overlaysOff".
const wchar_t* CodeName(FindingCode code);
// A bad input rather than a reason for a missing overlay (exit code 2).
bool IsInputError(FindingCode code);

// What is wrong, in one line of plain words.
std::wstring FindingText(const Finding& finding);
// What to do next, in plain words: the exact value, the command, who to ask.
std::wstring NextStep(const Finding& finding);

void WriteFinding(const Finding& finding, JsonWriter& json, const char* key = nullptr);
void WriteFindings(const char* key, const std::vector<Finding>& findings, JsonWriter& json);
// Whether two findings name one cause (code, handler, subject).
bool SameFinding(const Finding& a, const Finding& b);
// What is wrong up to its first ";": the line for a finding said in full
// elsewhere in the same report.
std::wstring ShortFindingText(const Finding& finding);

// "FINDING: ...\n  next: ...\n" with the given indent.
std::wstring PrintedFinding(const Finding& finding, const std::wstring& indent);

}  // namespace ssio::doctor
