// The search driver: the process entry of every searcher. Sets up the output
// lock and the table, runs kThreadCount workers to the end of the
// enumeration (or of one slice of it), prints "all done" and releases the table.
#pragma once

#include <cstdlib>

#include "lib/formats/log_lines.h"
#include "lib/platform/file_io.h"
#include "lib/platform/platform.h"
#include "lib/search/search.h"
#include "lib/search/table.h"
#include "lib/search/table_clear.h"
#include "lib/search/worker.h"

// Block allocation, replaceable by a plan (tests make it fail). A plan may
// declare `static TableBlock* allocate_block(size_t bytes, int index);`
// returning std::malloc memory (the driver frees it) or null.
template <class Plan>
concept PlanAllocatesBlocks = requires(size_t bytes, int index) {
  { Plan::allocate_block(bytes, index) };
};

template <class Plan>
TableBlock* allocate_table_block(int index) {
  if constexpr (PlanAllocatesBlocks<Plan>) return Plan::allocate_block(kBlockBytes, index);
  else return static_cast<TableBlock*>(std::malloc(kBlockBytes));
}

// Worker start, replaceable by a plan (tests make it fail for one worker). A
// plan may declare `static bool start_worker(ThreadRoutine routine,
// void* parameter, ThreadHandle* handle, int index);` with start_thread's result.
template <class Plan>
bool start_worker(ThreadRoutine routine, WorkerArgs* args, ThreadHandle* handle) {
  if constexpr (requires { Plan::start_worker(routine, args, handle, 0); })
    return Plan::start_worker(routine, args, handle, args->thread_index);
  else return start_thread(routine, args, handle);
}

// Frees the blocks in index order (or the one region they were carved
// from), then the array of pointers. Failed blocks are null: free skips them.
inline void release_table(TableBlock** blocks, TableBlock* region) {
  if (region != nullptr) {
    release_table_memory(region, kTableBytes);
  } else {
    for (int i = 0; i < kBlockCount; ++i) std::free(blocks[i]);
  }
  std::free(blocks);
}

// Allocates and clears the table: blocks carved side by side out of one
// huge-page mapping where the system gives one (*region is then its start),
// else separate heap blocks (*region is null). Prints "could not malloc" for
// each block that fails and returns false if any did; failed blocks are null
// and never touched, and nothing is cleared then (no search follows).
// Otherwise every block is cleared, its pages touched, before it returns,
// on all the processors the process may use (lib/search/table_clear.h).
template <class Plan>
bool allocate_table(TableBlock** blocks, TableBlock** region) {
  *region = nullptr;
  if constexpr (!PlanAllocatesBlocks<Plan>) *region = static_cast<TableBlock*>(reserve_table_memory(kTableBytes));
  bool complete = true;
  for (int i = 0; i < kBlockCount; ++i) {
    blocks[i] = *region != nullptr ? *region + size_t(i) * kBlockBytes : allocate_table_block<Plan>(i);
    if (blocks[i] == nullptr) {
      print_locked("%s", kMallocFailureLine);
      complete = false;
    }
  }
  if (complete) clear_table_blocks(blocks, *region != nullptr);
  return complete;
}

// Returns the process's exit status: 0 after "all done", kExitFailure
// when the table could not be allocated (every block that was allocated is
// freed). A worker that cannot be started ("could not start thread") or a
// wait that fails ends the process at once with kExitFailure: the
// table must outlive every running worker. A line that cannot be written
// ends it with kExitOutputFailure (print_locked). A slice's search passes
// its range and its workers' routine (lib/search/slice_walk.h).
template <class Plan, ThreadRoutine kWorker = search_worker<Plan>>
int run_search(const SliceRange* slice = nullptr) {
  use_binary_stdout();  // the same bytes on both builds: no "\r\n" on Windows
  fail_writes_to_closed_pipes();
  output_lock_init();

  TableBlock** blocks = static_cast<TableBlock**>(std::malloc(kBlockCount * sizeof(TableBlock*)));
  if (blocks == nullptr) return kExitFailure;
  TableBlock* region = nullptr;
  if (!allocate_table<Plan>(blocks, &region)) {
    release_table(blocks, region);
    return kExitFailure;
  }

  if constexpr (requires { Plan::prepare(); }) Plan::prepare();

  WorkerArgs args[kThreadCount];
  ThreadHandle handles[kThreadCount];
  for (int i = 0; i < kThreadCount; ++i) {
    args[i] = {blocks, i, slice};
    if (!start_worker<Plan>(kWorker, &args[i], &handles[i]))
      print_locked_and_exit(kExitFailure, kThreadFailureLine);
  }
  if (!wait_for_all_threads(handles, kThreadCount)) exit_process_now(kExitFailure);

  // A plan's work once every worker has ended (the sampled-pairs file's end mark).
  if constexpr (requires { Plan::finish_search(); }) Plan::finish_search();
  print_locked("%s", kAllDoneLine);
  release_table(blocks, region);
  return 0;
}
