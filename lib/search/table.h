// The fingerprint table: 2^28 six-byte slots that remember the fingerprint of
// the last key whose hash fell on them.
#pragma once

#include <atomic>
#include <bit>
#include <cstdint>

#include "lib/search/search.h"

static_assert(std::endian::native == std::endian::little, "a slot's words are read as little-endian numbers");

struct SlotPosition {
  uint32_t block;  // h1 bits 0..9
  uint32_t slot;   // h1 bits 10..27
};

inline SlotPosition slot_position(const Hash128& hash) {
  uint32_t low = static_cast<uint32_t>(hash.h1);
  return {low & 0x3ffu, (low >> 10) & 0x3ffffu};
}

// The first byte of the hash's slot: the one address every probe, store and
// prefetch of that slot uses.
inline TableBlock* slot_address(SearchTable table, const Hash128& hash) {
  SlotPosition where = slot_position(hash);
  return table[where.block] + size_t{where.slot} * kFingerprintBytes;
}

// The fingerprint, the top 48 bits of h2 most significant byte first, as
// the six bytes of a slot in a register: byte i of the slot is bits 8i..8i+7.
inline uint64_t slot_fingerprint(const Hash128& hash) { return __builtin_bswap64(hash.h2) & 0xFFFF'FFFF'FFFFull; }

// Asks for the slot's cache lines ahead of its probe. A slot starting in the
// last five bytes of a line (2 of every 32) reaches into the next line, which
// is asked for too; for the other 30 the second prefetch finds its line
// already on the way. (Without the second prefetch the probes of the fast
// walk take about twice as long: the two misses of a straddling slot cost
// more than all the others; docs/measurements/search-tuning.md.)
inline void prefetch_slot(const TableBlock* slot) {
  __builtin_prefetch(slot, 1, 3);
  __builtin_prefetch(slot + kFingerprintBytes - 1, 1, 3);
}

// Collisions found so far in this process; each collision line prints the
// value its own increment produced.
extern std::atomic<uint64_t> collision_count;

// Counts one collision and prints its line. Out of line: it is rare.
void report_collision(uint64_t visit_count);

// Slots sit at even offsets, so each is three aligned 16-bit words. Relaxed
// atomic accesses compile to plain loads and stores, and keep concurrent
// access to one slot well defined.
inline uint16_t load_slot_word(const TableBlock* at) {
  return std::atomic_ref<uint16_t>(*reinterpret_cast<uint16_t*>(const_cast<TableBlock*>(at)))
      .load(std::memory_order_relaxed);
}
inline void store_slot_word(TableBlock* at, uint16_t value) {
  std::atomic_ref<uint16_t>(*reinterpret_cast<uint16_t*>(at)).store(value, std::memory_order_relaxed);
}

// The probe itself, inline in the hot loops: three loads, one compare, three
// stores, with the fingerprint (from slot_fingerprint) in a register.
inline void probe_slot(TableBlock* slot, uint64_t fingerprint, uint64_t visit_count) {
  const uint16_t w0 = static_cast<uint16_t>(fingerprint), w1 = static_cast<uint16_t>(fingerprint >> 16),
                 w2 = static_cast<uint16_t>(fingerprint >> 32);
  const unsigned differs =
      (load_slot_word(slot) ^ w0) | (load_slot_word(slot + 2) ^ w1) | (load_slot_word(slot + 4) ^ w2);
  if (__builtin_expect(differs == 0, 0)) report_collision(visit_count);
  store_slot_word(slot, w0);
  store_slot_word(slot + 2, w1);
  store_slot_word(slot + 4, w2);
}

// Compares the hash's fingerprint with its slot, counts and reports a
// collision when all six bytes agree, and always stores the fingerprint.
// No lock: slots are read and written with relaxed atomic accesses, so a
// race between workers on one slot can only lose or add a report.
void probe_and_store(SearchTable table, const Hash128& hash, uint64_t visit_count);

// Fills one block with zeros, touching every page of it now, before the
// search (kept out of line so allocation plus clearing is never folded into
// a lazily zeroed allocation).
void clear_block(TableBlock* block);
