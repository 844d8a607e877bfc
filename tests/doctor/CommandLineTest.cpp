// The command table: options belong to their commands, operands are
// counted, --json is seen even on a usage error, and the usage text is made
// from the same rows.
#include "doctor/CommandLine.h"

#include <gtest/gtest.h>

#include <vector>

namespace ssio::doctor {
namespace {

// Runs argument lists through the parser against one small fixed table and compares the error
// text, the JSON flag, the options and the operands it returns. The usage text is then built from
// the same table, so the last test can loop over its rows and look for each name. The table is a
// function-local static, built on first use and shared by the tests.
const std::vector<CommandSpec>& Table() {
  // The two numbers after the operand label are the least and the most operands, and -1 sets no
  // upper limit. With 1 and 1, "render" refuses both no operand and two.
  static const std::vector<CommandSpec> table = {
      {L"slots", L"", 0, 0, L"the slots", {{L"--fix-ours", OptionKind::kFlag, L"", 0, 0, L"fix"}}},
      {L"why", L"PATH...", 0, -1, L"why", {{L"--tree", OptionKind::kText, L"FOLDER", 0, 0, L"a tree"}}},
      {L"log", L"", 0, 0, L"the log", {{L"--tail", OptionKind::kCount, L"N", 1, 10000, L"lines"}}},
      {L"render", L"FOLDER", 1, 1, L"a picture", {{L"--max", OptionKind::kCount, L"N", 1, 500, L"items"}}},
  };
  return table;
}

// Takes the list by value because it inserts the program name at index 0, where a real argv has
// it.
Invocation Parse(std::vector<const wchar_t*> args) {
  args.insert(args.begin(), L"SyncOverlayDoctor.exe");
  return ParseCommandLine(Table(), int(args.size()), args.data());
}

TEST(DoctorCommandLine, UsageErrorsNameWhatIsWrong) {
  struct Case {
    std::vector<const wchar_t*> args;
    const wchar_t* error;
    bool json;
  };
  // "log extra-operand --max 3" reports the option although the operand comes first, so a bad
  // option outranks a wrong operand count.
  const Case cases[] = {
      {{}, L"no command", false},
      {{L"--json"}, L"no command before the option --json", true},
      {{L"frobnicate"}, L"unknown command frobnicate", false},
      {{L"slots", L"extra"}, L"slots takes no operand (got \"extra\")", false},
      {{L"log", L"extra-operand", L"--max", L"3"}, L"unknown option --max for log", false},
      {{L"log", L"extra-operand"}, L"log takes no operand (got \"extra-operand\")", false},
      {{L"slots", L"--json", L"--bogus"}, L"unknown option --bogus for slots", true},
      {{L"slots", L"--tree", L"C:\\"}, L"unknown option --tree for slots", false},
      {{L"why", L"--tree"}, L"--tree needs FOLDER", false},
      {{L"log", L"--tail", L"0"}, L"--tail needs a number from 1 to 10000", false},
      {{L"log", L"--tail", L"3x"}, L"--tail needs a number from 1 to 10000", false},
      {{L"render"}, L"render needs FOLDER", false},
      {{L"render", L"a", L"b"}, L"render takes at most 1 FOLDER (got 2)", false},
  };
  for (const Case& c : cases) {
    Invocation parsed = Parse(c.args);
    EXPECT_EQ(parsed.error, c.error);
    EXPECT_EQ(parsed.json, c.json) << c.error;
  }
}

TEST(DoctorCommandLine, ACommandTakesItsOwnOptionsAndOperands) {
  // An option and its value may stand between operands, and a lone "-" counts as an operand.
  Invocation why = Parse({L"why", L"C:\\a", L"--json", L"--tree", L"C:\\t", L"-"});
  EXPECT_EQ(why.error, L"");
  EXPECT_TRUE(why.json);
  EXPECT_EQ(why.Text(L"--tree"), L"C:\\t");
  EXPECT_EQ(why.operands, (std::vector<std::wstring>{L"C:\\a", L"-"}));
  Invocation log = Parse({L"log", L"--tail", L"25"});
  EXPECT_EQ(log.Count(L"--tail", 0), 25);
  // The second argument of Count is what comes back when the option was not given.
  EXPECT_EQ(Parse({L"log"}).Count(L"--tail", 7), 7);
  EXPECT_TRUE(Parse({L"slots", L"--fix-ours"}).Has(L"--fix-ours"));
}

TEST(DoctorCommandLine, TheUsageTextListsEveryCommandAndOption) {
  std::wstring usage = UsageText(Table(), L"tail\n");
  for (const CommandSpec& command : Table()) {
    EXPECT_NE(usage.find(L"SyncOverlayDoctor " + std::wstring(command.name)), std::wstring::npos) << command.name;
    for (const OptionSpec& option : command.options)
      EXPECT_NE(usage.find(option.name), std::wstring::npos) << option.name;
  }
  // --json appears here although no row of the table lists it.
  EXPECT_NE(usage.find(L"SyncOverlayDoctor render [--max N] [--json] FOLDER"), std::wstring::npos) << usage;
}

}  // namespace
}  // namespace ssio::doctor
