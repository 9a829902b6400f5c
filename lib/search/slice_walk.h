// One worker's part of a slice: the range walk over the slice's keys, with
// the slice's own progress line at each doubling of the keys the worker has
// hashed in it. Everything else (the keys hashed, their counters, the
// whole search's progress and collision lines) is the whole walk's.
#pragma once

#include <algorithm>

#include "lib/formats/log_lines.h"
#include "lib/keys/key_position.h"
#include "lib/search/range_walk.h"

inline void print_slice_progress_line(int k, uint64_t c, int32_t thread_index) {
  print_locked(kSliceCountLineFormat, k, static_cast<unsigned long long>(c), thread_index);
}

// Hashes and probes the key at `position`, the worker's 2^k-th of the slice,
// by itself: the walk's queue is empty here, so its lines (the whole
// search's first, if its counter is a power of two, then the slice's) come
// just before its probe and after every earlier key's.
template <class Plan>
void visit_slice_mark(WorkerState& state, uint64_t position, int k) {
  const KeyFamily family = plan_family<Plan>();
  const KeyBits key = key_at_position(position, family);
  for (int i = 0; i < key.count; ++i) flip_key_bit(state.key, key.bits[i]);
  const uint64_t c = position + static_cast<uint64_t>(state.thread_index);
  state.visit_counter = c;
  // A sampling plan's buffer and mark, once before both lines.
  if constexpr (plan_takes_sample<Plan>()) Plan::before_progress_line(state.thread_index, position - 1);
  if ((c & (c - 1)) == 0) print_progress_line(c, state.thread_index);
  print_slice_progress_line(k, c, state.thread_index);
  const Hash128 hash = Plan::hash(state.key, static_cast<uint64_t>(family.key_bytes));
  sample_hashed<Plan>(state, &hash, 1, c);
  if constexpr (plan_probes_table<Plan>()) probe_and_store(state.table, hash, c);
  for (int i = 0; i < key.count; ++i) flip_key_bit(state.key, key.bits[i]);
}

// The worker's keys of the slice: its 2^k-th key (k = 0, 1, 2, ...) by
// itself, and the range walk over the keys between two of them. The walk
// restarts about 50 times in a whole slice, at doublings, so the marks cost
// nothing beside it and the hot path has no test for them.
template <class Plan>
void walk_slice(WorkerState& state, const SliceRange& slice) {
  uint64_t mark = worker_first_position(slice.first, state.thread_index);
  for (int k = 0; mark <= slice.last; ++k) {
    visit_slice_mark<Plan>(state, mark, k);
    const uint64_t next_mark = worker_mark_position(slice.first, state.thread_index, k + 1);
    const uint64_t segment_last = std::min(next_mark - 1, slice.last);
    if (mark < segment_last) walk_range<Plan>(state, mark + 1, segment_last);
    mark = next_mark;
  }
}

// Thread start routine of a slice; its parameter is the worker's WorkerArgs,
// whose `slice` is set.
template <class Plan>
ThreadExitCode THREAD_ROUTINE_CALL slice_worker(void* parameter) {
  const WorkerArgs& args = *static_cast<const WorkerArgs*>(parameter);
  WorkerFrame<Plan> frame;
  walk_slice<Plan>(start_worker_state(frame, args), *args.slice);
  return 0;
}
