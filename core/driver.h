// The search driver: the process entry of every searcher. Sets up the output
// lock and the table, runs kThreadCount workers to the end of the
// enumeration, prints "all done" and releases the table.
#pragma once

#include <cstdlib>

#include "core/search.h"
#include "core/table.h"
#include "core/worker.h"
#include "platform/platform.h"

// Block allocation, replaceable by a plan (tests make it fail). A plan may
// declare `static TableBlock* allocate_block(size_t bytes, int index);`.
template <class Plan>
concept PlanAllocatesBlocks = requires(size_t bytes, int index) {
  { Plan::allocate_block(bytes, index) };
};

template <class Plan>
TableBlock* allocate_table_block(int index) {
  if constexpr (PlanAllocatesBlocks<Plan>) return Plan::allocate_block(kBlockBytes, index);
  else return static_cast<TableBlock*>(std::malloc(kBlockBytes));
}

// Returns the process's exit status: 0 after "all done", kSetupFailureStatus
// when the table could not be allocated (after "could not malloc" for each
// block that failed; every block that was allocated is freed, none that
// failed is touched). A worker that cannot be started or a wait that fails
// ends the process at once: the table must outlive every running worker.
template <class Plan>
int run_search() {
  use_binary_standard_output();
  output_lock_init();

  TableBlock** blocks = static_cast<TableBlock**>(std::malloc(kBlockCount * sizeof(TableBlock*)));
  if (blocks == nullptr) return kSetupFailureStatus;

  bool table_complete = true;
  for (int i = 0; i < kBlockCount; ++i) {
    blocks[i] = allocate_table_block<Plan>(i);
    if (blocks[i] == nullptr) {
      print_locked("could not malloc\n");
      table_complete = false;
    } else {
      clear_block(blocks[i]);
    }
  }
  if (!table_complete) {
    for (int i = 0; i < kBlockCount; ++i) std::free(blocks[i]);
    std::free(blocks);
    return kSetupFailureStatus;
  }

  if constexpr (requires { Plan::prepare(); }) Plan::prepare();

  WorkerArgs args[kThreadCount];
  ThreadHandle handles[kThreadCount];
  for (int i = 0; i < kThreadCount; ++i) {
    args[i] = {blocks, i};
    if (!start_thread(search_worker<Plan>, &args[i], &handles[i])) exit_process_now(kSetupFailureStatus);
  }
  if (!wait_for_all_threads(handles, kThreadCount)) exit_process_now(kSetupFailureStatus);

  print_locked("all done\n");
  for (int i = 0; i < kBlockCount; ++i) std::free(blocks[i]);
  std::free(blocks);
  return 0;
}
