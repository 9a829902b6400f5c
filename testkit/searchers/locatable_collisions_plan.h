// A deliberately weak hash for locating collisions in tests: SpookyHash V1
// (seeds 0) of the real 3200-bit key, with part of its table bits cleared:
// of h1's 28 only bits 0..15 are kept (the walk uses 2^16 of the table's
// 2^28 slots), of h2's 48 only the top 20. Each slot is then reached about
// every 2^16 keys, and a key collides with odds 2^-20: a run of a second
// reports tens of collisions. The bits the table does not compare are kept,
// so a collision's pair differs in them, as with a real hash.
#pragma once

#include "lib/hashes/spooky.h"
#include "lib/kernels/batch.h"
#include "lib/keys/key_family.h"
#include "lib/search/search.h"

inline constexpr uint64_t kWeakH1Bits = 0xFFFFFFFFF000FFFFull;  // bits 16..27 cleared
inline constexpr uint64_t kWeakH2Bits = 0xFFFFF0000000FFFFull;  // bits 16..43 cleared

struct LocatableCollisionsPlan {
  static constexpr KeyFamily kFamily = kDefaultFamily;
  static Hash128 weaken(Hash128 h) { return {h.h1 & kWeakH1Bits, h.h2 & kWeakH2Bits}; }
  static Hash128 hash(const uint8_t* key, uint64_t length) {
    Hash128 h{0, 0};
    spooky_hash128(key, length, &h.h1, &h.h2);
    return weaken(h);
  }
  static void hash_batch(const uint8_t* parent, uint64_t length, const uint32_t* flip_bits, size_t count,
                         Hash128* out) {
    static const Hash128 kZeroSeeds[kMaxBatchKeys] = {};
    batch()(parent, length, flip_bits, count, kZeroSeeds, out);
    for (size_t i = 0; i < count; ++i) out[i] = weaken(out[i]);
  }
  static void prepare() { batch() = select_spooky_batch().fn; }
  static SpookyBatchFn& batch() {
    static SpookyBatchFn kernel = nullptr;
    return kernel;
  }
};
