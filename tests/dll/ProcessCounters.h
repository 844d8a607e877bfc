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
};

}  // namespace ssio::test
