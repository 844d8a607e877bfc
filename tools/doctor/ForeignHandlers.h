#pragma once
// Other products' overlay handlers inside Explorer's cut-off, asked about an
// item the way Explorer asks: Explorer draws one overlay per item, that of
// the claiming handler with the highest priority (the lowest GetPriority
// value), the first in its order among equals. They are created and asked
// on a thread of their own with a time limit, so a foreign handler that
// hangs cannot hang the doctor: it is named, and no foreign handler is
// asked again in that run.
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "doctor/Slots.h"
#include "win/UniqueHandle.h"

namespace ssio::doctor {

struct ForeignHandler {
  std::wstring keyName;
  int position = 0;
  GUID classId = {};
  HRESULT created = E_FAIL;
  int priority = 0;
};

class ForeignHandlers {
 public:
  // Every entry inside the cut-off that is not ours. Needs nothing of the
  // caller's COM: the worker thread has an apartment of its own.
  ForeignHandlers(const ViewSlots& slots, DWORD timeoutMs);
  ~ForeignHandlers();
  ForeignHandlers(const ForeignHandlers&) = delete;
  ForeignHandlers& operator=(const ForeignHandlers&) = delete;

  // The indices of the handlers that claim path (IsMemberOf S_OK).
  std::vector<size_t> Claiming(const std::wstring& path);

  const std::vector<ForeignHandler>& Handlers() const { return m_handlers; }
  // The one that did not answer in time, or empty.
  const std::wstring& Hung() const { return m_hung; }

 private:
  struct Worker;
  std::vector<ForeignHandler> m_handlers;
  std::shared_ptr<Worker> m_worker;
  UniqueHandle m_thread;
  DWORD m_timeoutMs;
  std::wstring m_hung;
};

}  // namespace ssio::doctor
