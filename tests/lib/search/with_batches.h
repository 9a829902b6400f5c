// A test plan's batch form, which turns on the walk's fast last level: each
// key of a batch is hashed, in order, by the plan's own single-key hash.
#pragma once

#include <cstring>

#include "lib/search/worker.h"

template <class Plan>
struct WithBatches : Plan {
  static void hash_batch(const uint8_t* parent, uint64_t length, const uint32_t* flip_bits, size_t count,
                         Hash128* out) {
    uint8_t key[plan_key_buffer_bytes<Plan>()];
    for (size_t i = 0; i < count; ++i) {
      std::memcpy(key, parent, static_cast<size_t>(length));
      flip_key_bit(key, flip_bits[i]);
      out[i] = Plan::hash(key, length);
    }
  }
};
