#include "remote/LateAnswers.h"

#include "remote/CallerToken.h"

namespace ssio {

void LateAnswers::Put(OverlayHandler handler, const wchar_t* path, const LUID& session, bool claimed, uint64_t nowMs) {
  // The same question again replaces its answer; otherwise a free slot, an
  // expired one or the oldest.
  Answer* slot = nullptr;
  for (Answer& answer : m_answers) {
    if (answer.used && answer.handler == handler && SameSession(answer.session, session) && answer.path == path) {
      slot = &answer;
      break;
    }
    if (slot != nullptr && !slot->used) continue;
    if (!answer.used || nowMs - answer.atMs >= kKeepWhileSlowMs) slot = &answer;
    else if (slot == nullptr || (slot->used && answer.atMs < slot->atMs)) slot = &answer;
  }
  slot->path = path;
  slot->handler = handler;
  slot->session = session;
  slot->claimed = claimed;
  slot->used = true;
  slot->atMs = nowMs;
}

bool LateAnswers::Find(OverlayHandler handler, const wchar_t* path, const LUID& session, uint64_t nowMs,
                       uint32_t keepMs, bool& claimed, uint64_t& atMs) const {
  for (const Answer& answer : m_answers) {
    if (!answer.used || answer.handler != handler || nowMs - answer.atMs >= keepMs) continue;
    if (!SameSession(answer.session, session) || answer.path != path) continue;
    claimed = answer.claimed;
    atMs = answer.atMs;
    return true;
  }
  return false;
}

void LateAnswers::Clear() {
  for (Answer& answer : m_answers) answer = Answer();
}

size_t LateAnswers::Size() const {
  size_t count = 0;
  for (const Answer& answer : m_answers) count += answer.used;
  return count;
}

}  // namespace ssio
