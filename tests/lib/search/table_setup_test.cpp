// The table as the workers find it when they start: the real driver, the
// full 1.5 GiB table, workers that only inspect it. Every byte must be zero
// whatever the memory held before (heap blocks are handed over dirty here),
// and, in the mapping the system zeroes, every page already resident.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

#include "lib/search/driver.h"
#include "testkit/support/capture_stdout.h"

#ifndef _WIN32
#include <sys/mman.h>
#include <unistd.h>

#include <vector>
#endif

namespace {

constexpr uint8_t kDirt = 0xA5;

// Never walked: the workers below replace the walk.
struct RegionSearch {
  static constexpr KeyFamily kFamily = {3, kMaxSetBits};
  static Hash128 hash(const uint8_t*, uint64_t) { return {}; }
};

// Heap blocks full of dirt, as reused heap memory may be.
struct DirtyHeapSearch : RegionSearch {
  static TableBlock* allocate_block(size_t bytes, int) {
    auto* block = static_cast<TableBlock*>(std::malloc(bytes));
    if (block != nullptr) std::memset(block, kDirt, bytes);
    return block;
  }
};

// What the workers found: blocks with a nonzero byte, blocks with a page
// not resident, blocks inspected.
std::atomic<int> g_dirty_blocks{0}, g_absent_blocks{0}, g_inspected_blocks{0};

bool every_page_resident(const TableBlock* block) {
#ifdef _WIN32
  (void)block;
  return true;  // no residency query on Windows; large pages are resident by nature
#else
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t first = reinterpret_cast<uintptr_t>(block) & ~(page - 1);
  const uintptr_t end = reinterpret_cast<uintptr_t>(block) + kBlockBytes;
  std::vector<unsigned char> resident((end - first + page - 1) / page);
  if (mincore(reinterpret_cast<void*>(first), end - first, resident.data()) != 0) return false;
  for (unsigned char r : resident)
    if ((r & 1) == 0) return false;
  return true;
#endif
}

// Worker t inspects blocks t, t + 8, ...: every byte, and (where the blocks
// were carved from one mapping) the residency of every page.
template <bool kCheckResidency>
ThreadExitCode THREAD_ROUTINE_CALL inspecting_worker(void* parameter) {
  const auto* args = static_cast<const WorkerArgs*>(parameter);
  for (int b = args->thread_index; b < kBlockCount; b += kThreadCount) {
    const TableBlock* block = args->table[b];
    if (kCheckResidency && !every_page_resident(block)) g_absent_blocks.fetch_add(1);
    uint64_t any = 0;
    for (size_t i = 0; i < kBlockBytes; i += sizeof any) {
      uint64_t word;
      std::memcpy(&word, block + i, sizeof word);
      any |= word;
    }
    if (any != 0) g_dirty_blocks.fetch_add(1);
    g_inspected_blocks.fetch_add(1);
  }
  return 0;
}

template <class Plan, bool kCheckResidency>
void expect_clean_table_at_start() {
  g_dirty_blocks = g_absent_blocks = g_inspected_blocks = 0;
  int status = -1;
  const std::string out = capture_stdout([&] { status = run_search<Plan, inspecting_worker<kCheckResidency>>(); });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(out, "all done\n");
  EXPECT_EQ(g_inspected_blocks.load(), kBlockCount);
  EXPECT_EQ(g_dirty_blocks.load(), 0) << "blocks with a nonzero byte when the workers started";
  EXPECT_EQ(g_absent_blocks.load(), 0) << "blocks with pages not yet touched when the workers started";
}

TEST(TableSetup, DirtyHeapBlocksAreZeroWhenTheWorkersStart) { expect_clean_table_at_start<DirtyHeapSearch, false>(); }

// The searchers' own path: on Linux one mapping, which the system zeroes.
TEST(TableSetup, MappedTableIsZeroAndResidentWhenTheWorkersStart) {
  TableBlock* region = static_cast<TableBlock*>(reserve_table_memory(kTableBytes));
  if (region == nullptr) GTEST_SKIP() << "no table mapping on this system: the heap path is the one above";
  release_table_memory(region, kTableBytes);
#ifdef _WIN32
  expect_clean_table_at_start<RegionSearch, false>();
#else
  expect_clean_table_at_start<RegionSearch, true>();
#endif
}

}  // namespace
