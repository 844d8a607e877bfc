#pragma once
// Why an item has or lacks an overlay: each of our handlers' answer from
// the linked decision (the first check that declined and the facts behind
// it) beside the answer of the registered handler through COM, the slot
// each holds in the view Explorer reads, and on Windows the shell's own
// answer. Facts are gathered first; Judge() turns them into what shows, the
// item's state and the findings, with no system call, so it is tested on
// facts alone.
#include <windows.h>

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "doctor/Findings.h"
#include "doctor/ForeignHandlers.h"
#include "doctor/Json.h"
#include "doctor/LoadedModules.h"
#include "doctor/OurHandlers.h"
#include "doctor/RegisteredHandlers.h"
#include "doctor/RegistryRead.h"
#include "doctor/ShellAnswer.h"
#include "doctor/Slots.h"
#include "server/RemoteQueries.h"

namespace ssio::doctor {

// Longer than any path Windows can name, even with \\?\.
constexpr size_t kMaxPathChars = 32767;

// The facts every item shares.
struct Setting {
  std::wstring userName;      // the module's CurrentUserName()
  StoredValue enableOverlay;  // HKCU\Software\Veltaro\Sync EnableOverlay as stored
  bool overlaysOn = false;    // the module's IsOverlayEnabled()
};

struct HandlerWhy {
  const OurHandler* handler = nullptr;
  LinkedAnswer linked;
  bool comUsable = false;           // the registered handler was created
  HRESULT com = E_FAIL;             // IsMemberOf through COM, or the creation's failure
  bool comClaimed = false;
  std::vector<Finding> blockedBy;   // what keeps it from showing in Explorer's view, run-wide
  int position = 0;                 // in Explorer's order of identifiers
  int priority = 0;                 // GetPriority of the installed handler
};

// Another product's handler that claims the item.
struct OtherClaim {
  std::wstring keyName;
  int position = 0;
  int priority = 0;
};

struct ItemWhy {
  std::wstring path;
  bool exists = false;
  DWORD error = 0;  // the attribute query's, when it does not exist
  bool isFolder = false;
  bool placeholder = false;
  bool idIsFolder = false;         // path\.sync\ID is a folder (folders only)
  bool typeIsText = false;         // the record's "type" is a bencoded string
  std::wstring typeText;
  std::vector<HandlerWhy> handlers;
  std::vector<OtherClaim> others;  // other products' handlers that claim it
  std::wstring othersHung;         // the one that did not answer in time, if any
  ShellAnswer shell;
  ShareStatus share;  // its network share, as the module's bounded wait left it
  // Judged from the above.
  const OurHandler* shown = nullptr;  // the overlay Explorer would draw
  const HandlerWhy* reason = nullptr; // the handler whose verdict explains the state
  const OtherClaim* shownOther = nullptr;  // another product's overlay that Explorer shows instead
  std::vector<Finding> findings;
  int exitCode = 0;  // 0 nothing to do, 1 something needs doing, 2 bad input
};

// What shows, the item's reason and its findings, from the facts alone.
void Judge(ItemWhy& item, const Setting& setting);

// The stable name of the item's state for --json and the summary: "shown",
// or the verdict of the handler that explains why nothing shows.
std::wstring StateName(const ItemWhy& item);
// The same in plain words.
std::wstring StateText(const ItemWhy& item);

class WhyCommand {
 public:
  WhyCommand();  // needs COM initialised on this thread
  ItemWhy Explain(const std::wstring& path) const;
  // The same with the item's attributes already known (from a folder
  // listing), which saves asking for them again.
  ItemWhy Explain(const std::wstring& path, DWORD attributes) const;
  const Setting& Settings() const { return m_setting; }
  // Run-wide: switch, registration and slots in Explorer's view.
  const std::vector<Finding>& Findings() const { return m_findings; }
  const std::vector<std::wstring>& Notes() const { return m_notes; }

  void Print(const ItemWhy& item) const;
  // One line per item, for a tree.
  void PrintLine(const ItemWhy& item, const std::wstring& top) const;
  void PrintSetting() const;
  void WriteSetting(JsonWriter& json) const;
  void Write(const ItemWhy& item, JsonWriter& json) const;

 private:
  Setting m_setting;
  std::vector<RegisteredHandler> m_registered;
  ViewSlots m_slots;  // Explorer's view
  std::vector<std::vector<Finding>> m_blocked;  // per handler, in OurHandlers() order
  std::vector<Finding> m_findings;
  std::vector<std::wstring> m_notes;
  LoadedReport m_loaded;
  std::unique_ptr<ForeignHandlers> m_foreign;  // asked only where this process's COM is Explorer's

  ItemWhy Explain(const std::wstring& path, DWORD attributes, DWORD error) const;
  // True, with item judged, when path's network share does not answer.
  bool ShareNotAnswering(const std::wstring& path, ItemWhy& item) const;
};

// Counts by state and the findings of a tree, for its closing summary.
class TreeSummary {
 public:
  void Add(const ItemWhy& item);
  void Print(const std::vector<Finding>& runFindings) const;
  void Write(JsonWriter& json) const;

 private:
  size_t m_items = 0;
  std::map<std::wstring, size_t> m_states;
  std::vector<std::pair<std::wstring, Finding>> m_findings;  // path, finding
};

// FOLDER itself, then every item below it, depth first, each folder's
// entries in name order as a tree view lists them. At most limit items;
// total is their count, or limit + 1 when the tree holds more (the walk
// stops there).
// attributes, when given, gets each item's attributes as the listing saw
// them (the folder's own as asked).
std::vector<std::wstring> CollectTree(const std::wstring& folder, size_t limit, size_t& total,
                                      std::vector<DWORD>* attributes = nullptr);

}  // namespace ssio::doctor
