// Clearing the table before the search, on every processor the process may
// use: on one thread, a clear of 1.5 GiB takes up to seconds, which a short
// slice pays in full
// (docs/measurements/search-tuning.md).
#pragma once

#include "lib/search/search.h"

// The most threads a clear uses: past the memory's own bandwidth more only
// queue on it.
inline constexpr int kMaxClearThreads = 16;

// Leaves every byte of every non-null block zero and every page of it
// touched (resident now, not at the workers' first probes), then returns:
// all the clearing threads have ended. `from_zeroed_mapping` says that the
// blocks lie in memory that the system hands over zeroed and that nothing
// has written yet (reserve_table_memory): the system's zeroing is the
// clear, and one store of zero per page makes it happen now; heap blocks
// may hold anything and are filled with zeros. The blocks are split into
// contiguous shares, one per thread; a share whose thread cannot be
// started is cleared by the caller, so the clear always completes.
void clear_table_blocks(TableBlock* const* blocks, bool from_zeroed_mapping);
