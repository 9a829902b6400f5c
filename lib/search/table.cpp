/*
 * Runs the single-key probe outside the hot loops, numbers and prints collisions, and zeroes table
 * blocks.
 */
#include "lib/search/table.h"

#include <cstring>

#include "lib/formats/log_lines.h"

std::atomic<uint64_t> collision_count{0};

void report_collision(uint64_t visit_count) {
  // The old count plus one, so the first collision is 1; numbers are unique across workers, but
  // their lines may print out of order.
  uint64_t number = collision_count.fetch_add(1, std::memory_order_relaxed) + 1;
  print_locked(kCollisionLineFormat, static_cast<long long>(visit_count),
               static_cast<long long>(number));
}

void probe_and_store(SearchTable table, const Hash128& hash, uint64_t visit_count) {
  probe_slot(slot_address(table, hash), slot_fingerprint(hash), visit_count);
}

void clear_block(TableBlock* block) { std::memset(block, 0, kBlockBytes); }
