#pragma once
// The overlay identifiers as Explorer takes them: every key under
// ShellIconOverlayIdentifiers of one registry view, in Explorer's order,
// with the class each names and whether that class's server file exists.
#include <windows.h>

#include <string>
#include <vector>

#include "doctor/Findings.h"
#include "doctor/Json.h"
#include "doctor/OurHandlers.h"
#include "doctor/RegistryNames.h"

namespace ssio::doctor {

// Explorer has 15 overlay image slots and the system keeps 4 of them.
constexpr int kOverlayImageSlots = 15;
constexpr int kSystemSlots = 4;
constexpr int kUsableSlots = kOverlayImageSlots - kSystemSlots;

const std::wstring& SlotRule();

// The module Explorer loads for our classes in a view: the file registered
// for them and the version its resource carries. Which of our identifier
// names are current is judged against it, never against the doctor's own
// version: a doctor may be newer or older than what is installed.
struct InstalledModule {
  std::wstring path;     // the first of our classes' server files
  std::wstring version;  // "2.4.2"; empty when the file has none or is missing
  bool exists = false;
  // The version our current identifier names carry: the installed one, or
  // the doctor's when none can be read.
  std::wstring NameVersion() const;
};
InstalledModule ReadInstalledModule(HKEY machine, REGSAM view);

struct SlotEntry {
  int position = 0;          // 1-based, in Explorer's order
  std::wstring keyName;
  std::wstring classIdText;  // the key's default value
  bool classIdValid = false;
  GUID classId = {};
  std::wstring serverPath;   // CLSID\{...}\InprocServer32 in the same view
  bool serverRegistered = false;
  bool serverExists = false;
  bool inside = false;       // among the first kUsableSlots
  const OurHandler* ours = nullptr;  // one of ours, named for the installed version
  std::wstring olderVersion;         // one of ours left from another version than the installed one
};

struct ViewSlots {
  const wchar_t* name = L"";  // "64-bit" or "32-bit"
  REGSAM view = 0;
  LONG openError = ERROR_SUCCESS;  // the identifiers key itself
  bool keyExists = true;
  std::vector<SlotEntry> entries;
  InstalledModule installed;
};

ViewSlots ReadSlots(HKEY machine, const wchar_t* name, REGSAM view);

// The view that Explorer itself reads: the 64-bit one on 64-bit Windows.
REGSAM ExplorerView();
// The view this process's own COM activation uses.
REGSAM OwnView();
const wchar_t* ViewName(REGSAM view);

// A module of this doctor's version beside it, of the bitness Explorer
// loads: the one to register when ours is missing. Empty when none.
std::wstring ModuleBesideDoctor();

// The entry of one of ours (this version's name) in a view, or null.
const SlotEntry* FindOurs(const ViewSlots& slots, const OurHandler& handler);

// What keeps one of ours from showing in a view, as findings; none when
// nothing does. Ours past the cut-off share one finding, the same for each.
std::vector<Finding> SlotFindings(const ViewSlots& slots, const OurHandler& handler);
// Every handler's, each finding once.
std::vector<Finding> SlotFindings(const ViewSlots& slots);

struct SlotsReport {
  std::vector<ViewSlots> views;  // Explorer's first
  REGSAM explorerView;
  std::vector<Finding> findings;   // in Explorer's view: reasons for a missing overlay
  std::vector<std::wstring> notes; // worth knowing, not a reason
};

SlotsReport MakeSlotsReport(HKEY machine);
void PrintSlots(const SlotsReport& report);
void WriteSlots(const SlotsReport& report, JsonWriter& json);

// Removes the identifiers of other versions of ours than the installed one,
// in every view, with the class keys only they name; never an entry that is
// the last to name a class the installed module serves, and nothing of
// another product. One line per key, and whether it went.
struct Removal {
  std::wstring view;
  std::wstring name;     // the identifier, or the class key's identifier text
  bool classKey = false;
  LONG error = ERROR_SUCCESS;
};
std::vector<Removal> RemoveOlderOurs(HKEY machine, const SlotsReport& report);
void PrintRemovals(const std::vector<Removal>& removals);
void WriteRemovals(const std::vector<Removal>& removals, JsonWriter& json);

// Leading blanks shown, so " OneDrive1" and "OneDrive1" do not look alike.
std::wstring VisibleKeyName(const std::wstring& name);

}  // namespace ssio::doctor
