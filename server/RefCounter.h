#pragma once
// Reference count of one COM object, plus its place in the module's count of
// live objects (construction adds 1, destruction subtracts 1). Objects are
// called only on the apartment that made them, so the count is a plain int.
#include "server/ModuleState.h"

namespace ssio {

class RefCounter {
 protected:
  RefCounter() { AddLiveObject(); }
  ~RefCounter() { RemoveLiveObject(); }
  RefCounter(const RefCounter&) = delete;
  RefCounter& operator=(const RefCounter&) = delete;

  long IncrementRef() { return ++m_refCount; }
  long DecrementRef() { return --m_refCount; }

 private:
  long m_refCount = 0;
};

}  // namespace ssio
