#include "core/table.h"

#include <cstring>

std::atomic<uint64_t> collision_count{0};

namespace {

// Slots sit at even offsets, so each is three aligned 16-bit words. Relaxed
// atomic accesses compile to plain loads and stores, and keep concurrent
// access to one slot well defined.
uint16_t load_word(const TableBlock* at) {
  return std::atomic_ref<uint16_t>(*reinterpret_cast<uint16_t*>(const_cast<TableBlock*>(at)))
      .load(std::memory_order_relaxed);
}
void store_word(TableBlock* at, uint16_t value) {
  std::atomic_ref<uint16_t>(*reinterpret_cast<uint16_t*>(at)).store(value, std::memory_order_relaxed);
}

}  // namespace

void probe_and_store(SearchTable table, const Hash128& hash, uint64_t visit_count, uint8_t* fingerprint) {
  make_fingerprint(hash, fingerprint);
  SlotPosition where = slot_position(hash);
  TableBlock* slot = table[where.block] + size_t{where.slot} * kFingerprintBytes;

  uint16_t wanted[3];
  std::memcpy(wanted, fingerprint, kFingerprintBytes);
  bool collision = true;
  for (int i = 0; i < 3; ++i) collision &= load_word(slot + 2 * i) == wanted[i];
  if (collision) {
    uint64_t number = collision_count.fetch_add(1, std::memory_order_relaxed) + 1;
    print_locked("Keys being hashed %lld; Number of Collisions: %lld ...\n", static_cast<long long>(visit_count),
                 static_cast<long long>(number));
  }
  for (int i = 0; i < 3; ++i) store_word(slot + 2 * i, wanted[i]);
}

void clear_block(TableBlock* block) { std::memset(block, 0, kBlockBytes); }
