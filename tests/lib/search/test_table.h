// A real-sized table for in-process tests, whose pages are faulted in only
// where a test touches them: a test's memory is the slots it probes, not
// 1.5 GiB. On Linux each block is an anonymous mapping of its own, since
// calloc does not keep that promise everywhere: ThreadSanitizer's allocator
// writes the whole block, which put 1.6 GB behind every table test and let
// the parallel test run exhaust the machine's memory. (Windows keeps calloc.)
#pragma once

#include <cstdlib>
#include <vector>

#include "lib/search/search.h"

#if !defined(_WIN32)
#include <sys/mman.h>
#endif

inline TableBlock* allocate_test_block() {
#if defined(_WIN32)
  return static_cast<TableBlock*>(std::calloc(1, kBlockBytes));
#else
  void* block = mmap(nullptr, kBlockBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return block == MAP_FAILED ? nullptr : static_cast<TableBlock*>(block);
#endif
}

inline void free_test_block(TableBlock* block) {
#if defined(_WIN32)
  std::free(block);
#else
  if (block != nullptr) munmap(block, kBlockBytes);
#endif
}

struct TestTable {
  std::vector<TableBlock*> blocks;
  TestTable() : blocks(kBlockCount) {
    for (TableBlock*& block : blocks) block = allocate_test_block();
  }
  ~TestTable() {
    for (TableBlock* block : blocks) free_test_block(block);
  }
  TestTable(const TestTable&) = delete;
  TestTable& operator=(const TestTable&) = delete;
  SearchTable table() const { return blocks.data(); }
};
