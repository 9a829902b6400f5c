// Searchers over a 24-bit key for the driver's tests: the real driver, table
// and workers, with a hash or an allocator of the test's choosing.
#include "lib/search/driver.h"

namespace {

// Collides often: few positions, a fingerprint that takes two values.
struct CollidingSearch {
  static constexpr KeyFamily kFamily = {3, kMaxSetBits};
  static Hash128 hash(const uint8_t* key, uint64_t) {
    return {uint64_t(key[0] + key[1] + key[2]) % 7, uint64_t(key[0] & 1) << 56};
  }
};

// Block allocations 5 and 700 fail.
struct FailingAllocationSearch : CollidingSearch {
  static TableBlock* allocate_block(size_t bytes, int index) {
    return index == 5 || index == 700 ? nullptr : static_cast<TableBlock*>(std::malloc(bytes));
  }
};

// Worker kFailingWorker cannot be started, as when its stack no longer fits;
// the workers before it are already running.
struct FailingThreadStartSearch : CollidingSearch {
  static constexpr int kFailingWorker = 3;
  static bool start_worker(ThreadRoutine routine, void* parameter, ThreadHandle* handle, int index) {
    return index != kFailingWorker && start_thread(routine, parameter, handle);
  }
};

}  // namespace

int main() {
#if defined(DRIVER_TEST_FAILING_ALLOCATION)
  return run_search<FailingAllocationSearch>();
#elif defined(DRIVER_TEST_FAILING_THREAD_START)
  return run_search<FailingThreadStartSearch>();
#else
  return run_search<CollidingSearch>();
#endif
}
