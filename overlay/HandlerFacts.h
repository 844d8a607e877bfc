#pragma once
// The three overlay handlers in one table: what Explorer knows them by (class
// identifier, the name suffix it sorts by) and what each one shows and asks
// for (icon number, overlay kind, icon file, decision, icon resource).
// The rows are data, written once in res/handlers.tsv: the build makes them
// into ssio/HandlerFacts.inc (cmake/HandlerFacts.cmake), and the resource
// script, the setup program, the MSI and the release scripts take their
// parts of the same file (tools/handler-table.sh).
#include <windows.h>

#include <cstddef>
#include <cstdint>

namespace ssio {

enum class OverlayHandler { kReadWrite, kReadOnly, kDone };

// Which question a handler's IsMemberOf asks.
enum class DecisionKind {
  kFolder,  // the folder decision: a sync folder root of the handler's overlay kind
  kDone,    // the Done decision: a file inside a sync folder; the overlay kind is not compared
};

struct HandlerFacts {
  OverlayHandler handler;
  GUID classId;                // {581FFAkk-FC33-0003-0402-95003A5CDE89}
  const wchar_t* nameSuffix;   // after "!Veltaro Sync <version>"
  int iconNumber;              // the fallback icon index in the module
  int32_t overlayKind;         // the "type" a sync folder's record must have
  const wchar_t* iconFile;     // next to the module, preferred to the index
  DecisionKind decision;
  int iconResourceId;          // its icon group in the module's resources
};

// In the order of OverlayHandler; the factories compare class identifiers
// in this order and the registration writes the handlers in it.
inline constexpr HandlerFacts kHandlerFacts[] = {
#include "ssio/HandlerFacts.inc"
};

inline constexpr size_t kHandlerCount = sizeof kHandlerFacts / sizeof kHandlerFacts[0];

constexpr const HandlerFacts& FactsOf(OverlayHandler handler) {
  return kHandlerFacts[static_cast<int>(handler)];
}

namespace handler_facts_detail {
constexpr bool IndexedByHandler() {
  for (size_t i = 0; i < kHandlerCount; ++i)
    if (static_cast<size_t>(kHandlerFacts[i].handler) != i) return false;
  return true;
}

// Explorer finds a fallback icon by its position among the module's icon
// groups in ascending id order, so the ids must rise with the icon numbers
// (the build fills the positions between them).
constexpr bool IconIdsFollowIconNumbers() {
  for (const HandlerFacts& a : kHandlerFacts)
    for (const HandlerFacts& b : kHandlerFacts)
      if (&a != &b && (a.iconResourceId < b.iconResourceId) != (a.iconNumber < b.iconNumber)) return false;
  return true;
}
}  // namespace handler_facts_detail

static_assert(handler_facts_detail::IndexedByHandler(), "kHandlerFacts is indexed by OverlayHandler");
static_assert(handler_facts_detail::IconIdsFollowIconNumbers(),
              "icon resource ids of the handler table must rise with its icon numbers");

}  // namespace ssio
