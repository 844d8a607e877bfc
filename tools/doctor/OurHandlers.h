#pragma once
// Our three overlay handlers as the doctor explains them: the facts the
// module registers them with, and the module's own decision for each, so
// the doctor's answer is the very code IsMemberOf runs.
#include <windows.h>

#include <string>
#include <vector>

#include "overlay/DoneDecision.h"
#include "overlay/FolderDecision.h"
#include "overlay/HandlerFacts.h"

namespace ssio::doctor {

// A handler's facts from the module's table, with the names it registers.
struct OurHandler {
  const HandlerFacts* facts;
  const wchar_t* label;           // RW, RO, Done: the end of the identifier name
  const wchar_t* identifierName;  // !Veltaro Sync 2.4.3RW, as registered
  const wchar_t* classIdText;

  bool IsDone() const { return facts->decision == DecisionKind::kDone; }
};

// In Explorer's order of our identifier names: Done, RO, RW.
const std::vector<OurHandler>& OurHandlers();
// The handler with this class identifier, or null.
const OurHandler* FindOurHandler(const GUID& classId);

// The linked decision's answer for one handler, with the facts behind it.
struct LinkedAnswer {
  bool claimed = false;
  FolderVerdict folderVerdict = FolderVerdict::kClaimed;  // for RW and RO
  DoneVerdict doneVerdict = DoneVerdict::kClaimed;        // for Done
  const wchar_t* verdictName = L"";  // stable name for --json
  const wchar_t* reason = L"";       // the decision's own Describe()
  FolderFacts folder;                // for RW and RO
  DoneFacts done;                    // for Done
};

LinkedAnswer DecideLinked(const OurHandler& handler, const std::wstring& path);
// The folder decision's answer for a regular file, without probing below it:
// nothing exists below a file, so its .sync\ID and record cannot, and the
// decision's first failing check is always the root test.
LinkedAnswer FolderAnswerForAFile();

// The module's version, as its identifier names carry it.
const wchar_t* ModuleVersionText();
// "!Veltaro Sync ": what every identifier name of ours, of any version,
// starts with.
std::wstring OurIdentifierPrefix();
// For a name of ours of any version ("!Veltaro Sync 2.4.2Done"), its
// version, and the handler its ending names; empty for any other name.
std::wstring NameVersionOf(const std::wstring& identifierName, const OurHandler** handler = nullptr);
// The same, but empty for the version given (the installed one).
std::wstring OtherVersionOf(const std::wstring& identifierName, const std::wstring& current);

}  // namespace ssio::doctor
