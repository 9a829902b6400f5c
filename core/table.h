// The fingerprint table: 2^28 six-byte slots that remember the fingerprint of
// the last key whose hash fell on them.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/search.h"

struct SlotPosition {
  uint32_t block;  // h1 bits 0..9
  uint32_t slot;   // h1 bits 10..27
};

inline SlotPosition slot_position(const Hash128& hash) {
  uint32_t low = static_cast<uint32_t>(hash.h1);
  return {low & 0x3ffu, (low >> 10) & 0x3ffffu};
}

// The top 48 bits of h2, most significant byte first.
inline void make_fingerprint(const Hash128& hash, uint8_t* fingerprint) {
  for (int i = 0; i < kFingerprintBytes; ++i) fingerprint[i] = static_cast<uint8_t>(hash.h2 >> (56 - 8 * i));
}

// Collisions found so far in this process; each collision line prints the
// value its own increment produced.
extern std::atomic<uint64_t> collision_count;

// Compares the hash's fingerprint with its slot, counts and reports a
// collision when all six bytes agree, and always stores the fingerprint.
// No lock: slots are read and written with relaxed atomic accesses, so a
// race between workers on one slot can only lose or add a report.
void probe_and_store(SearchTable table, const Hash128& hash, uint64_t visit_count, uint8_t* fingerprint);

// Fills one block with zeros, touching every page of it now, before the
// search (kept out of line so allocation plus clearing is never folded into
// a lazily zeroed allocation).
void clear_block(TableBlock* block);
