// A real-sized table for in-process tests. Blocks come from calloc, so pages
// no test touches are never faulted in.
#pragma once

#include <cstdlib>
#include <vector>

#include "core/search.h"

struct TestTable {
  std::vector<TableBlock*> blocks;
  TestTable() : blocks(kBlockCount) {
    for (TableBlock*& block : blocks) block = static_cast<TableBlock*>(std::calloc(1, kBlockBytes));
  }
  ~TestTable() {
    for (TableBlock* block : blocks) std::free(block);
  }
  TestTable(const TestTable&) = delete;
  TestTable& operator=(const TestTable&) = delete;
  SearchTable table() const { return blocks.data(); }
};
