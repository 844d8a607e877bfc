#pragma once
// The shell's own answer: which overlay Explorer's icon code would draw on
// an item (SHGetFileInfoW with SHGFI_OVERLAYINDEX). Under Wine the shell
// never loads overlay identifiers, so there the answer is absent and says
// why.
#include <string>
#include <vector>

#include "doctor/RegisteredHandlers.h"

namespace ssio::doctor {

struct ShellAnswer {
  bool asked = false;
  std::wstring absentBecause;   // when not asked
  int overlayIndex = 0;         // 0: the shell draws no overlay
  const OurHandler* ours = nullptr;  // the handler whose icon that overlay is
};

ShellAnswer AskShell(const std::wstring& path, const std::vector<RegisteredHandler>& handlers);

}  // namespace ssio::doctor
