#include "lib/search/table_clear.h"

#include <algorithm>

#include "lib/platform/platform.h"
#include "lib/search/table.h"

namespace {

// The smallest page of every system we run on: a store per page reaches
// every page, whether the system backs the mapping with huge ones or not.
constexpr size_t kSmallPageBytes = 4096;

struct ClearShare {
  TableBlock* const* blocks;
  int first, end;  // blocks [first, end)
  bool from_zeroed_mapping;
};

// The system zeroes a page when it first faults in; the store of zero is
// what faults it in (a volatile store: the compiler may not drop it).
void touch_pages(TableBlock* block) {
  for (size_t at = 0; at < kBlockBytes; at += kSmallPageBytes) *static_cast<volatile TableBlock*>(block + at) = 0;
}

void clear_share(const ClearShare& share) {
  for (int i = share.first; i < share.end; ++i) {
    if (share.blocks[i] == nullptr) continue;
    if (share.from_zeroed_mapping) touch_pages(share.blocks[i]);
    else clear_block(share.blocks[i]);
  }
}

ThreadExitCode THREAD_ROUTINE_CALL clear_share_thread(void* parameter) {
  clear_share(*static_cast<const ClearShare*>(parameter));
  return 0;
}

}  // namespace

void clear_table_blocks(TableBlock* const* blocks, bool from_zeroed_mapping) {
  const int threads = std::clamp(usable_processor_count(), 1, kMaxClearThreads);
  ClearShare shares[kMaxClearThreads];
  for (int t = 0; t < threads; ++t)
    shares[t] = {blocks, kBlockCount * t / threads, kBlockCount * (t + 1) / threads, from_zeroed_mapping};

  // Share 0 is the caller's own; the others get a thread each where one
  // can be started.
  ThreadHandle handles[kMaxClearThreads];
  int started = 0;
  for (int t = 1; t < threads; ++t) {
    if (start_thread(clear_share_thread, &shares[t], &handles[started])) ++started;
    else clear_share(shares[t]);
  }
  clear_share(shares[0]);
  // A wait that fails leaves threads writing into the table: nothing may
  // run on it, and nothing can be freed under them.
  if (started != 0 && !wait_for_all_threads(handles, started)) exit_process_now(kExitFailure);
}
