#pragma once
// What a process holds, counted from outside the code under test: its
// handles, each handle value asked of the system (GetProcessHandleCount
// reads 0 under Wine), and the bytes of the busy blocks of all its heaps.
#include <cstdint>

namespace ssio::test {

class ProcessCounters {
 public:
  // Whether the system tells a live handle from a closed one here.
  static bool CanCountHandles();
  // Handles of this process.
  static int64_t Handles();
  // Bytes in use in every heap of the process (HeapWalk).
  static int64_t HeapBytes();
  // TLS slots taken in this process: the 1088 there are (64 and 1024 more)
  // less those that TlsAlloc can still hand out, each taken and given back
  // at once. The lowest free index alone would not do: a slot freed at
  // unload below a leaked one hides it.
  static int64_t TlsSlots();
};

}  // namespace ssio::test
