#pragma once
// Which network shares answer the doctor. Every question about an item on a
// share (its attributes, a folder's listing, the checks behind a verdict)
// runs on a worker with a deadline; a share that lets one pass is dead for
// the rest of the run: asked nothing more, and named in a finding.
#include <windows.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "doctor/Bounded.h"

namespace ssio::doctor {

// A folder listing may take longer than one question on a slow share.
constexpr DWORD kListLimitMs = 10000;

class ShareWatch {
 public:
  // "\\srv\share" for a UNC path, "X:" on a network drive, empty for a
  // local path. Parses text only, but for the drive type.
  static std::wstring ShareOf(const std::wstring& path);

  // work() for an item at path: at once where it is local, on a worker with
  // the deadline where it is on a share; nothing when its share is dead or
  // just let the deadline pass (share then names it).
  template <class Work>
  auto Ask(const std::wstring& path, DWORD timeoutMs, Work work, std::wstring& share)
      -> std::optional<decltype(work())> {
    share = ShareOf(path);
    if (share.empty()) return work();
    if (IsDead(share)) return std::nullopt;
    auto answer = RunBounded(timeoutMs, std::move(work));
    if (!answer) m_dead.push_back(share);
    return answer;
  }

  bool IsDead(const std::wstring& share) const;
  const std::vector<std::wstring>& Dead() const { return m_dead; }

 private:
  std::vector<std::wstring> m_dead;
};

// The run's one watch: the doctor asks from its main thread only.
ShareWatch& Shares();

}  // namespace ssio::doctor
