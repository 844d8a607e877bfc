/*
 * Turns the arguments into an Invocation by looking them up in the command table, and writes the
 * usage text from that same table. The parser picks the command's row first, then sorts the
 * remaining arguments into flags, texts, counts and operands, and last checks operand counts and
 * required options. Errors do not throw: the first one found is put into the error field, and the
 * caller has to look there before using the rest.
 */
#include "doctor/CommandLine.h"

#include <cwchar>

namespace ssio::doctor {
namespace {

// The result points into the command's row, or is null for an unknown name. Names match exactly,
// case included.
const OptionSpec* FindOption(const CommandSpec& command, const std::wstring& name) {
  for (const OptionSpec& option : command.options)
    if (name == option.name) return &option;
  return nullptr;
}

// Takes a decimal number that fills the whole text and lies within low and high, both included.
// Empty text and "12x" are refused, and value is then left as it was.
bool ParseCount(const wchar_t* text, long low, long high, long& value) {
  wchar_t* end = nullptr;
  long parsed = std::wcstol(text, &end, 10);
  if (end == text || *end != L'\0' || parsed < low || parsed > high) return false;
  value = parsed;
  return true;
}

}  // namespace

// An option that was not given and one given as an empty string look the same here.
std::wstring Invocation::Text(const wchar_t* option) const {
  auto found = texts.find(option);
  return found == texts.end() ? std::wstring() : found->second;
}

long Invocation::Count(const wchar_t* option, long fallback) const {
  auto found = counts.find(option);
  return found == counts.end() ? fallback : found->second;
}

Invocation ParseCommandLine(const std::vector<CommandSpec>& table, int argc, const wchar_t* const* argv) {
  Invocation parsed;
  // Looked for before anything else, because the returns below leave early and the caller must
  // still know whether to print the error as JSON.
  for (int i = 1; i < argc; ++i)
    if (std::wstring(argv[i]) == L"--json") parsed.json = true;
  if (argc < 2) {
    parsed.error = L"no command";
    return parsed;
  }
  parsed.commandName = argv[1];
  // The Invocation keeps a pointer into the table, so the table must outlive it.
  for (const CommandSpec& command : table)
    if (parsed.commandName == command.name) parsed.command = &command;
  if (parsed.command == nullptr) {
    parsed.error = parsed.commandName.compare(0, 1, L"-") == 0 ? L"no command before the option " + parsed.commandName
                                                             : L"unknown command " + parsed.commandName;
    return parsed;
  }
  const CommandSpec& command = *parsed.command;
  for (int i = 2; i < argc; ++i) {
    std::wstring arg = argv[i];
    if (arg == L"--json") continue;
    // A single "-" is an operand, not an option.
    if (arg.size() > 1 && arg[0] == L'-' && arg != L"-") {
      const OptionSpec* option = FindOption(command, arg);
      if (option == nullptr) {
        parsed.error = L"unknown option " + arg + L" for " + command.name;
        return parsed;
      }
      if (option->kind == OptionKind::kFlag) {
        parsed.flags.insert(arg);
        continue;
      }
      if (i + 1 >= argc) {
        parsed.error = arg + L" needs " + option->valueName;
        return parsed;
      }
      // The next argument is the value whatever it looks like, even with a leading dash. When an
      // option is repeated, the last value wins.
      const wchar_t* value = argv[++i];
      if (option->kind == OptionKind::kText) {
        parsed.texts[arg] = value;
        continue;
      }
      long count = 0;
      if (!ParseCount(value, option->low, option->high, count)) {
        parsed.error = arg + L" needs a number from " + std::to_wstring(option->low) + L" to " +
                       std::to_wstring(option->high);
        return parsed;
      }
      parsed.counts[arg] = count;
      continue;
    }
    parsed.operands.push_back(arg);
  }
  int operands = int(parsed.operands.size());
  // A negative maximum means no upper limit.
  if (command.maxOperands >= 0 && operands > command.maxOperands) {
    parsed.error = command.maxOperands == 0
                       ? std::wstring(command.name) + L" takes no operand (got \"" + parsed.operands.front() + L"\")"
                       : std::wstring(command.name) + L" takes at most " + std::to_wstring(command.maxOperands) +
                             L" " + command.operands + L" (got " + std::to_wstring(operands) + L")";
  } else if (operands < command.minOperands) {
    parsed.error = std::wstring(command.name) + L" needs " + command.operands;
  }
  for (const OptionSpec& option : command.options)
    if (option.required && parsed.error.empty() && parsed.texts.count(option.name) == 0)
      parsed.error = std::wstring(command.name) + L" needs " + option.name + L" " + option.valueName;
  return parsed;
}

std::wstring UsageText(const std::vector<CommandSpec>& table, const std::wstring& tail) {
  std::wstring out = L"SyncOverlayDoctor: why an item has or lacks a Veltaro Sync overlay, and what to do\n\n";
  for (const CommandSpec& command : table) {
    out += L"  SyncOverlayDoctor " + std::wstring(command.name);
    for (const OptionSpec& option : command.options) {
      out += (option.required ? L" " : L" [") + std::wstring(option.name);
      if (option.kind != OptionKind::kFlag) out += L" " + std::wstring(option.valueName);
      if (!option.required) out += L"]";
    }
    out += L" [--json]";
    if (command.operands[0] != L'\0') out += L" " + std::wstring(command.operands);
    out += L"\n      " + std::wstring(command.summary) + L"\n";
    for (const OptionSpec& option : command.options) {
      std::wstring head = std::wstring(option.name) + (option.kind == OptionKind::kFlag ? L"" : L" ") +
                          (option.kind == OptionKind::kFlag ? L"" : option.valueName);
      wchar_t line[64];
      // Pads the option to 18 columns so that the help texts line up. The option and its value
      // name together must stay within 56 characters to fit the buffer.
      std::swprintf(line, 64, L"      %-18ls ", head.c_str());
      out += line + std::wstring(option.help) + L"\n";
    }
  }
  return out + L"\n" + tail;
}

}  // namespace ssio::doctor
