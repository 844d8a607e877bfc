/*
 * Joins the module's table of handler facts with its registered names and sorts the result into
 * Explorer's order, once, on first use. Lookups by class identifier and by identifier name walk
 * that one list and hand out pointers into it. The linked decisions run directly on a handler
 * taken from it, with no COM object in between.
 */
#include "doctor/OurHandlers.h"

#include <algorithm>

#include "overlay/VerdictText.h"
#include "server/ExplorerOrder.h"
#include "server/ModuleNames.h"

namespace ssio::doctor {
namespace {

const HandlerNames& NamesOf(OverlayHandler handler) { return Names().Of(handler); }

std::vector<OurHandler> Build() {
  std::vector<OurHandler> handlers;
  for (const HandlerFacts& facts : kHandlerFacts) {
    const HandlerNames& names = NamesOf(facts.handler);
    // The fields fill in declaration order, and they are pointers into the module's tables, so an
    // entry owns no text of its own.
    handlers.push_back({&facts, facts.nameSuffix, names.overlayName, names.classIdText});
  }
  // Explorer's order, which is how the doctor lists and asks them.
  std::sort(handlers.begin(), handlers.end(), [](const OurHandler& a, const OurHandler& b) {
    return ExplorerOrderLess(a.identifierName, wcslen(a.identifierName), b.identifierName, wcslen(b.identifierName));
  });
  return handlers;
}

}  // namespace

// The list is const and static, so a pointer to one of its elements stays good once handed out.
const std::vector<OurHandler>& OurHandlers() {
  static const std::vector<OurHandler> handlers = Build();
  return handlers;
}

const OurHandler* FindOurHandler(const GUID& classId) {
  for (const OurHandler& handler : OurHandlers())
    if (IsEqualGUID(handler.facts->classId, classId)) return &handler;
  return nullptr;
}

// Only the half that IsDone() picks is filled. For the Done handler folderVerdict keeps its
// default kClaimed, so read claimed, or the verdict of the right kind.
LinkedAnswer DecideLinked(const OurHandler& handler, const std::wstring& path) {
  LinkedAnswer answer;
  if (handler.IsDone()) {
    DoneVerdict verdict = DecideDoneOverlay(path.c_str(), &answer.done);
    answer.doneVerdict = verdict;
    answer.claimed = verdict == DoneVerdict::kClaimed;
    answer.verdictName = VerdictName(verdict);
    answer.reason = Describe(verdict);
  } else {
    FolderVerdict verdict = DecideFolderOverlay(path.c_str(), handler.facts->overlayKind, &answer.folder);
    answer.folderVerdict = verdict;
    answer.claimed = verdict == FolderVerdict::kClaimed;
    answer.verdictName = VerdictName(verdict);
    answer.reason = Describe(verdict);
  }
  return answer;
}

LinkedAnswer FolderAnswerForAFile() {
  LinkedAnswer answer;
  // claimed keeps its default false.
  answer.folderVerdict = FolderVerdict::kNotSyncFolderRoot;
  answer.verdictName = VerdictName(answer.folderVerdict);
  answer.reason = Describe(answer.folderVerdict);
  return answer;
}

const wchar_t* ModuleVersionText() { return Names().versionText; }

std::wstring OurIdentifierPrefix() {
  // The product label ends in the version: "Veltaro Sync 2.4.3".
  std::wstring label = Names().productLabel;
  // Cutting the 5 characters of "2.4.3" leaves "Veltaro Sync " with its space, so the prefix is 14
  // characters long with the "!".
  return L"!" + label.substr(0, label.size() - std::wstring(Names().versionText).size());
}

std::wstring NameVersionOf(const std::wstring& name, const OurHandler** handler) {
  const std::wstring prefix = OurIdentifierPrefix();
  if (name.compare(0, prefix.size(), prefix) != 0) return std::wstring();
  for (const OurHandler& ours : OurHandlers()) {
    std::wstring suffix = ours.facts->nameSuffix;
    // At least one character must remain between prefix and suffix; this also keeps the
    // subtraction in the comparison from going below zero.
    if (name.size() <= prefix.size() + suffix.size() ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
      continue;
    // "!Veltaro Sync 2.4.2Done" has 23 characters: less 14 and 4, the 5 of "2.4.2" remain.
    std::wstring version = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    // Versions are numbers and dots, as the module writes them.
    if (version.find_first_not_of(L"0123456789.") != std::wstring::npos) continue;
    // Written only on a match; otherwise the caller's pointer keeps its value.
    if (handler != nullptr) *handler = &ours;
    return version;
  }
  return std::wstring();
}

// Empty stands both for a name that is not ours and for the current version.
std::wstring OtherVersionOf(const std::wstring& name, const std::wstring& current) {
  std::wstring version = NameVersionOf(name);
  return version == current ? std::wstring() : version;
}

}  // namespace ssio::doctor
