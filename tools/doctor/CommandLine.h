#pragma once
// The doctor's command table: each command with its operands and its own
// options, parsed against its row and described by it, so the usage text is
// generated from the same table the parser reads.
#include <map>
#include <set>
#include <string>
#include <vector>

namespace ssio::doctor {

enum class OptionKind { kFlag, kText, kCount };

struct OptionSpec {
  const wchar_t* name;       // "--tree"
  OptionKind kind;
  const wchar_t* valueName;  // "FOLDER", for the usage text
  long low = 0, high = 0;    // a count's bounds
  const wchar_t* help = L"";
  bool required = false;     // shown without brackets, and missing it is a usage error
};

struct CommandSpec {
  const wchar_t* name;
  const wchar_t* operands;  // "PATH...", for the usage text
  int minOperands;
  int maxOperands;  // -1: any number
  const wchar_t* summary;
  std::vector<OptionSpec> options;
};

// A parsed command line. Every command takes --json.
struct Invocation {
  const CommandSpec* command = nullptr;
  std::wstring commandName;  // as typed
  bool json = false;
  std::set<std::wstring> flags;
  std::map<std::wstring, std::wstring> texts;
  std::map<std::wstring, long> counts;
  std::vector<std::wstring> operands;
  std::wstring error;  // a usage error, in one line

  bool Has(const wchar_t* flag) const { return flags.count(flag) != 0; }
  std::wstring Text(const wchar_t* option) const;
  long Count(const wchar_t* option, long fallback) const;
};

// Parses argv[1..] against the table. A usage error sets error and still
// says whether --json was asked for, so the error can be printed as JSON.
Invocation ParseCommandLine(const std::vector<CommandSpec>& table, int argc, const wchar_t* const* argv);

// The usage text, one block per command, from the table.
std::wstring UsageText(const std::vector<CommandSpec>& table, const std::wstring& tail);

}  // namespace ssio::doctor
