/*
 * Creates other products' overlay handlers on a worker thread and asks them which ones claim a
 * path. The constructor picks the entries, starts the thread and waits for the creation results;
 * after that, each Claiming call hands over one path and waits for one set of answers. Two events
 * pass the shared fields back and forth, so path and claims are not read and written at the same
 * time. A wait that runs out names the handler being asked and drops the Worker, which ends
 * further questions.
 */
#include "doctor/ForeignHandlers.h"

#include <objbase.h>
#include <shlobj.h>

#include "win/ComPtr.h"
#include "win/UniqueHandle.h"

namespace ssio::doctor {

// Shared with the thread, which may outlive the doctor's interest in it
// when a foreign handler hangs inside a call.
struct ForeignHandlers::Worker {
  // Both events reset themselves when a wait succeeds, so one signal releases one wait. The signal
  // that ends creation therefore cannot pass for the answer to the first question.
  UniqueHandle request{CreateEventW(nullptr, FALSE, FALSE, nullptr)};
  UniqueHandle done{CreateEventW(nullptr, FALSE, FALSE, nullptr)};
  std::vector<GUID> classIds;
  std::vector<HRESULT> created;
  std::vector<int> priorities;
  std::wstring path;               // the question
  std::vector<bool> claims;        // the answer
  volatile LONG current = -1;      // the handler being asked
  volatile LONG stop = 0;

  static DWORD WINAPI Main(void* context) {
    // Takes over the heap copy made by the constructor. This local reference keeps the Worker
    // alive after the caller has dropped its own.
    std::shared_ptr<Worker> self = *static_cast<std::shared_ptr<Worker>*>(context);
    delete static_cast<std::shared_ptr<Worker>*>(context);
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
      SetEvent(self->done.Get());
      return 0;
    }
    {
      // The block around the objects closes before CoUninitialize, so they are released while
      // their apartment still exists.
      std::vector<ComPtr<IShellIconOverlayIdentifier>> objects(self->classIds.size());
      for (size_t i = 0; i < objects.size(); ++i) {
        InterlockedExchange(&self->current, LONG(i));
        self->created[i] = CoCreateInstance(self->classIds[i], nullptr, CLSCTX_INPROC_SERVER,
                                            IID_IShellIconOverlayIdentifier, objects[i].put_void());
        if (SUCCEEDED(self->created[i]) && objects[i]) objects[i]->GetPriority(&self->priorities[i]);
      }
      SetEvent(self->done.Get());
      while (WaitForSingleObject(self->request.Get(), INFINITE) == WAIT_OBJECT_0 && !self->stop) {
        for (size_t i = 0; i < objects.size(); ++i) {
          InterlockedExchange(&self->current, LONG(i));
          // IsMemberOf says no with S_FALSE, which is also a success code, so only S_OK counts as
          // a claim.
          self->claims[i] = objects[i] && objects[i]->IsMemberOf(self->path.c_str(), 0) == S_OK;
        }
        SetEvent(self->done.Get());
      }
    }
    CoUninitialize();
    return 0;
  }
};

namespace {

// Waits while serving COM calls: a server registered without a threading
// model lives in this (the first) apartment, and the worker's calls to it
// come here.
bool WaitServing(HANDLE event, DWORD timeoutMs) {
  DWORD index = 0;
  return CoWaitForMultipleHandles(0, timeoutMs, 1, &event, &index) == S_OK;
}

}  // namespace

ForeignHandlers::ForeignHandlers(const ViewSlots& slots, DWORD timeoutMs) : m_timeoutMs(timeoutMs) {
  for (const SlotEntry& entry : slots.entries) {
    if (!entry.inside || entry.ours != nullptr || !entry.olderVersion.empty() || !entry.classIdValid) continue;
    if (!entry.serverExists) continue;  // nothing to load
    ForeignHandler handler;
    handler.keyName = entry.keyName;
    handler.position = entry.position;
    handler.classId = entry.classId;
    m_handlers.push_back(handler);
  }
  if (m_handlers.empty()) return;
  m_worker = std::make_shared<Worker>();
  for (const ForeignHandler& handler : m_handlers) m_worker->classIds.push_back(handler.classId);
  // The vectors get their full size before the thread starts, because the worker writes by index
  // and adds nothing. Index i means the same handler here and in m_handlers.
  m_worker->created.assign(m_handlers.size(), E_FAIL);
  m_worker->priorities.assign(m_handlers.size(), 0);
  m_worker->claims.assign(m_handlers.size(), false);
  auto* context = new std::shared_ptr<Worker>(m_worker);
  m_thread.Reset(CreateThread(nullptr, 0, &Worker::Main, context, 0, nullptr));
  if (!m_thread) {
    delete context;
    m_worker.reset();
    return;
  }
  if (!WaitServing(m_worker->done.Get(), m_timeoutMs)) {
    m_hung = m_handlers[size_t(m_worker->current)].keyName;
    m_worker.reset();  // the thread keeps its own reference
    return;
  }
  for (size_t i = 0; i < m_handlers.size(); ++i) {
    m_handlers[i].created = m_worker->created[i];
    m_handlers[i].priority = m_worker->priorities[i];
  }
}

ForeignHandlers::~ForeignHandlers() {
  if (!m_worker) return;
  // stop is set before the event: the worker tests it right after waking and would otherwise run
  // another round of questions.
  InterlockedExchange(&m_worker->stop, 1);
  SetEvent(m_worker->request.Get());
  // The objects are released on their own thread before the process goes on.
  WaitServing(m_thread.Get(), m_timeoutMs);
}

std::vector<size_t> ForeignHandlers::Claiming(const std::wstring& path) {
  std::vector<size_t> claiming;
  if (!m_worker) return claiming;
  m_worker->path = path;
  SetEvent(m_worker->request.Get());
  if (!WaitServing(m_worker->done.Get(), m_timeoutMs)) {
    m_hung = m_handlers[size_t(m_worker->current)].keyName;
    m_worker.reset();
    return claiming;
  }
  for (size_t i = 0; i < m_handlers.size(); ++i)
    if (m_worker->claims[i]) claiming.push_back(i);
  return claiming;
}

}  // namespace ssio::doctor
