#pragma once
// The three overlay handlers in one table: what Explorer knows them by (class
// identifier, the name suffix it sorts by) and what each one shows and asks
// for (icon number, overlay kind, icon file). Everything that names a handler
// reads it from here.
#include <windows.h>

#include <cstdint>

namespace ssio {

enum class OverlayHandler { kReadWrite, kReadOnly, kDone };

// Which decision answers IsMemberOf for a handler.
enum class DecisionKind { kFolder, kDone };

struct HandlerFacts {
  OverlayHandler handler;
  GUID classId;                // {581FFAkk-FC33-0003-0402-95003A5CDE89}
  const wchar_t* nameSuffix;   // after "!Veltaro Sync <version>"
  int iconNumber;              // the fallback icon index in the module
  int32_t overlayKind;         // the "type" a sync folder's record must have
  const wchar_t* iconFile;     // next to the module, preferred to the index
  DecisionKind decision;       // the folder decision (with overlayKind) or the Done one
};

namespace handler_facts_detail {
// The identifiers differ only in the low byte of their first field.
constexpr GUID ClassId(unsigned char low) {
  return GUID{0x581FFA00u | low, 0xFC33, 0x0003, {0x04, 0x02, 0x95, 0x00, 0x3A, 0x5C, 0xDE, 0x89}};
}
}  // namespace handler_facts_detail

// In the order of OverlayHandler; the factories compare class identifiers
// in this order and the registration writes the handlers in it.
inline constexpr HandlerFacts kHandlerFacts[] = {
    {OverlayHandler::kReadWrite, handler_facts_detail::ClassId(0x02), L"RW", 3, 2, L"rw.ico", DecisionKind::kFolder},
    {OverlayHandler::kReadOnly, handler_facts_detail::ClassId(0x03), L"RO", 2, 1, L"ro.ico", DecisionKind::kFolder},
    {OverlayHandler::kDone, handler_facts_detail::ClassId(0x04), L"Done", 0, 4, L"done.ico", DecisionKind::kDone},
};

constexpr const HandlerFacts& FactsOf(OverlayHandler handler) {
  return kHandlerFacts[static_cast<int>(handler)];
}

static_assert(FactsOf(OverlayHandler::kReadWrite).handler == OverlayHandler::kReadWrite &&
                  FactsOf(OverlayHandler::kReadOnly).handler == OverlayHandler::kReadOnly &&
                  FactsOf(OverlayHandler::kDone).handler == OverlayHandler::kDone,
              "kHandlerFacts is indexed by OverlayHandler");

}  // namespace ssio
