#pragma once
// Answers that came back from a share after their caller had stopped
// waiting, kept for a short time so that Explorer's next question about
// the item (it asks again when told the item changed) is answered at once,
// without going to the share again. Bounded: the oldest answer makes room.
//
// The caller holds the lock that guards it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "overlay/HandlerFacts.h"

namespace ssio {

class LateAnswers {
 public:
  static constexpr size_t kMaxAnswers = 1024;
  // Long enough for Explorer to ask again after the change notice, short
  // enough that a change on the share shows soon.
  static constexpr uint32_t kKeepMs = 15000;

  void Put(OverlayHandler handler, const wchar_t* path, bool claimed, uint64_t nowMs);
  // True when an answer for the handler and exactly this path is kept.
  bool Find(OverlayHandler handler, const wchar_t* path, uint64_t nowMs, bool& claimed) const;
  void Clear();
  size_t Size() const;

 private:
  struct Answer {
    std::wstring path;
    OverlayHandler handler = OverlayHandler::kDone;
    bool claimed = false;
    bool used = false;
    uint64_t atMs = 0;
  };
  Answer m_answers[kMaxAnswers];
};

}  // namespace ssio
