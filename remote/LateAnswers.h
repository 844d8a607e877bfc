#pragma once
// Answers that came back from a share after their caller had stopped
// waiting (or that were asked in the background), kept so that Explorer's
// next question about the item (it asks again when told the item changed)
// is answered at once, without going to the share again. Per identity that
// asked. Bounded: the oldest answer makes room.
//
// The caller holds the lock that guards it.
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "overlay/HandlerFacts.h"

namespace ssio {

class LateAnswers {
 public:
  static constexpr size_t kMaxAnswers = 1024;
  // Long enough for Explorer to ask again after the change notice, short
  // enough that a change on a share that answers in time shows soon.
  static constexpr uint32_t kKeepMs = 15000;
  // While the share is slow or does not answer, what came back last is the
  // best there is: served this long, and asked again in the background.
  static constexpr uint32_t kKeepWhileSlowMs = 600000;

  void Put(OverlayHandler handler, const wchar_t* path, const LUID& session, bool claimed, uint64_t nowMs);
  // True when an answer for the handler, session and exactly this path,
  // at most keepMs old, is kept; atMs tells when it came.
  bool Find(OverlayHandler handler, const wchar_t* path, const LUID& session, uint64_t nowMs, uint32_t keepMs,
            bool& claimed, uint64_t& atMs) const;
  void Clear();
  size_t Size() const;

 private:
  struct Answer {
    std::wstring path;
    OverlayHandler handler = OverlayHandler::kDone;
    LUID session = {0, 0};
    bool claimed = false;
    bool used = false;
    uint64_t atMs = 0;
  };
  Answer m_answers[kMaxAnswers];
};

}  // namespace ssio
