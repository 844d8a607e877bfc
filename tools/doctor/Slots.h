#pragma once
// The overlay identifiers as Explorer takes them: every key under
// ShellIconOverlayIdentifiers of one registry view, in Explorer's order,
// with the class each names and whether that class's server file exists.
#include <windows.h>

#include <string>
#include <vector>

#include "doctor/Json.h"
#include "doctor/OurHandlers.h"

namespace ssio::doctor {

extern const wchar_t kIdentifiersKey[];

// Explorer has 15 overlay image slots and the system keeps 4 of them.
constexpr int kOverlayImageSlots = 15;
constexpr int kSystemSlots = 4;
constexpr int kUsableSlots = kOverlayImageSlots - kSystemSlots;

extern const wchar_t kSlotRule[];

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
  const OurHandler* ours = nullptr;
};

struct ViewSlots {
  const wchar_t* name = L"";  // "64-bit" or "32-bit"
  REGSAM view = 0;
  LONG openError = ERROR_SUCCESS;  // the identifiers key itself
  bool keyExists = true;
  std::vector<SlotEntry> entries;
};

// Explorer's order: key names compared without regard to case, ordinally,
// as the registry itself keeps them (so leading blanks and "!" come first).
bool ExplorerOrderLess(const std::wstring& a, const std::wstring& b);

ViewSlots ReadSlots(HKEY machine, const wchar_t* name, REGSAM view);

// The view that Explorer itself reads: the 64-bit one on 64-bit Windows.
REGSAM ExplorerView();
// The view this process's own COM activation uses.
REGSAM OwnView();
const wchar_t* ViewName(REGSAM view);

// The entry of one of ours in a view, or null when it is not registered.
const SlotEntry* FindOurs(const ViewSlots& slots, const OurHandler& handler);

// What keeps one of ours from showing in a view, in plain words; empty
// when nothing does.
std::wstring SlotProblem(const ViewSlots& slots, const OurHandler& handler);

struct SlotsReport {
  std::vector<ViewSlots> views;  // 64-bit first
  REGSAM explorerView;
  std::vector<std::wstring> findings;  // reasons for a missing overlay
  std::vector<std::wstring> notes;     // worth knowing, not a reason
};

SlotsReport MakeSlotsReport(HKEY machine);
void PrintSlots(const SlotsReport& report);
void WriteSlots(const SlotsReport& report, JsonWriter& json);

// Leading blanks shown, so " OneDrive1" and "OneDrive1" do not look alike.
std::wstring VisibleKeyName(const std::wstring& name);

}  // namespace ssio::doctor
