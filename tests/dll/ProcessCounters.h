#pragma once
// What a process holds, counted from outside the code under test: its
// handles from the system's handle table (GetProcessHandleCount reads 0
// under Wine) and the bytes of the busy blocks of all its heaps.
#include <cstdint>

namespace ssio::test {

class ProcessCounters {
 public:
  // The handle table is read into pages of its own, so counting touches no
  // heap.
  ProcessCounters();
  ~ProcessCounters();
  ProcessCounters(const ProcessCounters&) = delete;
  ProcessCounters& operator=(const ProcessCounters&) = delete;

  // Whether the system answers the handle-table query at all.
  bool CanCountHandles();
  // Handles of this process; -1 when the table cannot be read.
  int64_t Handles();
  // Bytes in use in every heap of the process (HeapWalk).
  static int64_t HeapBytes();

 private:
  bool Query();

  void* m_buffer = nullptr;
  size_t m_size = 0;
};

}  // namespace ssio::test
