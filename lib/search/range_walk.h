// The walk over one range of the enumeration, positions first..last
// (1-based, inclusive), for one worker: the same keys, in the same order,
// with the same counters, hashing and lines as that stretch of the whole
// walk. Worker t's counter at the key of position n is n + t, and it hashes
// the keys at which that is a multiple of kThreadCount.
//
// The range cuts the walk's tree along two paths, from the root to its
// first key and to its last. Only the subtrees on those paths are walked
// with checks; every subtree between them lies wholly inside the range and
// is walked by the whole search's own enumerate_level, and the last level
// keeps its batches (walk_last_level_span, clipped where a path crosses it).
//
// A template over the plan like the whole walk (lib/search/worker.h): any plan the
// whole walk takes, this walk takes, with the same hooks.
#pragma once

#include "lib/keys/key_position.h"
#include "lib/search/worker.h"

// The keys of positions[level]'s subtree that lie in the range, the key
// itself included if it does. `from` is the range's first key when this
// subtree holds it, else null (the range began before the subtree); `to` the
// range's last key when this subtree holds it, else null (the range ends after
// it). A non-null `from` or `to` shares bits 0..level with the key here.
template <class Plan>
void walk_clipped_level(int level, WorkerState& state, const KeyBits* from, const KeyBits* to) {
  if (from == nullptr && to == nullptr) {
    enumerate_level<Plan>(level, state);  // wholly inside: the plain walk
    return;
  }
  const int max_bits = plan_family<Plan>().max_bits;
  const uint32_t p = state.positions[level];
  const int depth = level + 1;  // bits of the key at this level
  flip_key_bit(state.key, p);
  if (from == nullptr || from->count == depth) visit_key<Plan>(state);
  const bool ends_here = to != nullptr && to->count == depth;
  if (!ends_here && level < max_bits - 1 && p > 0) {
    // Children c = high down to low, child c adding bit c.
    const KeyBits* from_child = from != nullptr && from->count > depth ? from : nullptr;
    const uint32_t high = from_child != nullptr ? from->bits[depth] : p - 1;
    const uint32_t low = to != nullptr ? to->bits[depth] : 0;
    bool batched = false;
    if constexpr (PlanHashesBatches<Plan>) {
      if (level == max_bits - 2) {
        walk_last_level_span<Plan>(state, *state.batch, p - 1 - high, p - low);
        batched = true;
      }
    }
    if (!batched) {
      for (uint32_t c = high + 1; c-- > low;) {
        state.positions[depth] = c;
        walk_clipped_level<Plan>(depth, state, c == high ? from_child : nullptr, c == low ? to : nullptr);
      }
    }
  }
  flip_key_bit(state.key, p);
}

// Walks positions first..last (1 <= first <= last <= the family's key count)
// and probes every key it hashed before it returns. The worker's counter
// must stand at first - 1 + its thread index (where the whole walk has it
// just before the key at `first`); it ends at last + thread index. The key
// buffer is all zero before and after.
template <class Plan>
void walk_range(WorkerState& state, uint64_t first, uint64_t last) {
  const KeyBits from = key_at_position(first, plan_family<Plan>());
  const KeyBits to = key_at_position(last, plan_family<Plan>());
  for (uint32_t b = from.bits[0] + 1; b-- > to.bits[0];) {
    state.positions[0] = b;
    walk_clipped_level<Plan>(0, state, b == from.bits[0] ? &from : nullptr, b == to.bits[0] ? &to : nullptr);
  }
  probe_all_queued<Plan>(state);
}
