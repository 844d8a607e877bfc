#pragma once
// What the bound for network shares is handed by the module it serves: the
// decision to run, how a share is asked whether it answers, how the shell
// hears of a late answer, whether the module has objects, and the module
// each worker holds while it lives. remote/ knows nothing else of the COM
// face; the tests hand it one of their own.
#include <windows.h>

#include "overlay/HandlerFacts.h"

namespace ssio {

class RemoteHost {
 public:
  // The handler's decision for path (may wait on the network).
  virtual bool Decide(const HandlerFacts& handler, const wchar_t* path) = 0;
  // Whether the share whose root this is answers at all (may wait too).
  virtual bool ShareAnswers(const wchar_t* root) = 0;
  // Tells the shell that path's answer changed, so that it asks again.
  virtual void Notify(const wchar_t* path) = 0;
  // True while the module has live objects (somebody may ask again).
  virtual bool Hosted() = 0;
  // The module a worker holds while it lives, or null for none.
  virtual HMODULE Module() = 0;

 protected:
  ~RemoteHost() = default;
};

}  // namespace ssio
