#pragma once
// Why an item has or lacks an overlay: each of our handlers' answer from
// the linked decision (the first check that declined and the facts behind
// it) beside the answer of the registered handler through COM, the slot
// each holds, and on Windows the shell's own answer.
#include <windows.h>

#include <string>
#include <vector>

#include "doctor/Json.h"
#include "doctor/OurHandlers.h"
#include "doctor/RegisteredHandlers.h"
#include "doctor/RegistryRead.h"
#include "doctor/ShellAnswer.h"
#include "doctor/Slots.h"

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
  HRESULT com = E_FAIL;  // IsMemberOf through COM, or the creation's failure
  bool comClaimed = false;
  std::wstring slotProblem;  // in this process's view; empty when inside
};

struct ItemWhy {
  std::wstring path;
  bool exists = false;
  DWORD error = 0;  // the attribute query's, when it does not exist
  bool isFolder = false;
  bool placeholder = false;
  std::vector<HandlerWhy> handlers;
  const OurHandler* shown = nullptr;  // the overlay Explorer would draw
  ShellAnswer shell;
  std::vector<std::wstring> findings;
  int exitCode = 0;  // 0 an overlay shows, 1 a reason why none does, 2 bad input
};

class WhyCommand {
 public:
  WhyCommand();  // needs COM initialised on this thread
  ItemWhy Explain(const std::wstring& path) const;
  const Setting& Settings() const { return m_setting; }
  const std::vector<RegisteredHandler>& Registered() const { return m_registered; }

  void Print(const ItemWhy& item) const;
  // One line per item, for a tree.
  void PrintLine(const ItemWhy& item, const std::wstring& top) const;
  void PrintSetting() const;
  void WriteSetting(JsonWriter& json) const;
  void Write(const ItemWhy& item, JsonWriter& json) const;

 private:
  Setting m_setting;
  std::vector<RegisteredHandler> m_registered;
  ViewSlots m_slots;
};

// Every item below folder, depth first, each folder's entries in name order
// as a tree view lists them. At most limit items; total counts them all.
std::vector<std::wstring> CollectTree(const std::wstring& folder, size_t limit, size_t& total);

}  // namespace ssio::doctor
