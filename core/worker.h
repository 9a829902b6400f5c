// The key enumerator and worker loop. Every worker walks all keys with 1 to
// kMaxSetBits bits set, in the same order, by flipping single bits; worker t
// hashes the keys at which its visit counter (started at t) is a multiple of
// kThreadCount, so each key is hashed by exactly one worker with no talk
// between them.
//
// The walk is a template over a search plan, a type with
//   static constexpr int kKeyBits;                       // 8 * key bytes
//   static Hash128 hash(const uint8_t* key, uint64_t length);
// and optionally the batch form of the same hash, which turns on the fast
// walk of the last level (below):
//   static void hash_batch(const uint8_t* parent, uint64_t length,
//                          const uint32_t* flip_bits, size_t count, Hash128* out);
// A plan may also declare `static constexpr bool kProbesTable = false;` to hash
// the keys and drop the results (the search benchmark's compute limit).
// The programs use kKeyBits = 3200 and their hash_key; tests use small keys.
#pragma once

#include <algorithm>
#include <cstring>

#include "core/search.h"
#include "core/table.h"
#include "platform/platform.h"

struct ProgressExponents {
  int f;  // c == 2^f
  int g;  // the "key pairs" exponent: f + 28 above f = 28, else 2f - 1
};

// For a counter c that is a power of two.
inline ProgressExponents progress_exponents(uint64_t c) {
  int f = 0;
  while ((uint64_t{1} << f) < c) ++f;
  return {f, f > 28 ? f + 28 : 2 * f - 1};
}

inline void flip_key_bit(uint8_t* key, uint32_t position) {
  key[position / 8] ^= static_cast<uint8_t>(1u << (position % 8));
}

template <class Plan>
concept PlanHashesBatches = requires(const uint8_t* parent, const uint32_t* flips, Hash128* out) {
  { Plan::hash_batch(parent, uint64_t{0}, flips, size_t{0}, out) };
};

inline void print_progress_line(uint64_t c, int32_t thread_index) {
  ProgressExponents e = progress_exponents(c);
  print_locked("count 2^^%d, covered 2^^%d key pairs (thread %d)\n", e.f, e.g, thread_index);
}

// The fast walk's hashed keys whose slots are still to be probed, in key
// order. The slots of one batch are prefetched while the next batch is
// hashed, so that the table's DRAM misses overlap the hashing instead of
// adding to it; the probes then find their lines in cache.
inline constexpr size_t kProbeQueueCapacity = 2 * kMaxBatchKeys + 64;

struct ProbeQueue {
  Hash128 hashes[kProbeQueueCapacity];
  uint64_t counters[kProbeQueueCapacity];
  size_t count;       // entries queued
  size_t prefetched;  // entries [0, prefetched) have had their slot prefetched
};

// Scratch of the fast walk: the flip bits of one batch and the probe queue.
struct LastLevelBatch {
  uint32_t flip_bits[kMaxBatchKeys];
  ProbeQueue queue;
};

// How far ahead of the probe the slot of a later key is prefetched when its
// probe comes with no hashing to hide behind: far enough to cover a DRAM
// miss, near enough that the line is still there.
inline constexpr size_t kProbePrefetchDistance = 24;

inline TableBlock* slot_address(SearchTable table, const Hash128& hash) {
  SlotPosition where = slot_position(hash);
  return table[where.block] + size_t{where.slot} * kFingerprintBytes;
}

inline void prefetch_queued(SearchTable table, ProbeQueue& queue, size_t up_to) {
  for (; queue.prefetched < up_to; ++queue.prefetched)
    __builtin_prefetch(slot_address(table, queue.hashes[queue.prefetched]), 1, 3);
}

// Probes and stores the first `count` queued keys in key order, then drops
// them from the queue. Progress lines fall where the plain walk prints them,
// just before their key's probe, so a worker's output is the same line for
// line. Slots not yet prefetched are prefetched kProbePrefetchDistance
// probes ahead, so that those misses at least overlap each other.
inline void probe_queued(WorkerState& state, ProbeQueue& queue, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    prefetch_queued(state.table, queue, std::min(count, i + kProbePrefetchDistance));
    const uint64_t c = queue.counters[i];
    if ((c & (c - 1)) == 0) print_progress_line(c, state.thread_index);
    probe_and_store(state.table, queue.hashes[i], c, state.fingerprint);
  }
  const size_t rest = queue.count - count;
  std::memmove(queue.hashes, queue.hashes + count, rest * sizeof(Hash128));
  std::memmove(queue.counters, queue.counters + count, rest * sizeof(uint64_t));
  queue.count = rest;
  queue.prefetched = queue.prefetched > count ? queue.prefetched - count : 0;
}

template <class Plan>
constexpr bool plan_probes_table() {
  if constexpr (requires { Plan::kProbesTable; }) return Plan::kProbesTable;
  else return true;
}

template <class Plan>
void visit_key(WorkerState& state) {
  uint64_t previous = state.visit_counter++;
  uint64_t c = state.visit_counter;
  if (c % kThreadCount != 0) return;  // another worker's key: one add, one test
  if constexpr (PlanHashesBatches<Plan> && plan_probes_table<Plan>()) {
    // Queued behind the batches still waiting: its probe (and its progress
    // line) keeps its place in key order.
    ProbeQueue& queue = state.batch->queue;
    if (queue.count == kProbeQueueCapacity) probe_queued(state, queue, queue.count);
    queue.hashes[queue.count] = Plan::hash(state.key, Plan::kKeyBits / 8);
    queue.counters[queue.count++] = c;
  } else {
    if ((previous & c) == 0) print_progress_line(c, state.thread_index);
    Hash128 hash = Plan::hash(state.key, Plan::kKeyBits / 8);
    if constexpr (plan_probes_table<Plan>()) probe_and_store(state.table, hash, c, state.fingerprint);
  }
}

// The last level below the key the walk stands on (kMaxSetBits - 1 bits set,
// the lowest at p): its p children add one bit each, child j the bit
// p - 1 - j. This walks children j_begin .. j_end - 1 of them (all p in the
// whole search; a range of keys clips them at either end), at counters
// visit_counter + 1 .. visit_counter + j_end - j_begin. Instead of flipping its way
// through all of them, the worker steps straight to the children whose
// counter is a multiple of kThreadCount and hashes them as one batch (every
// child differs from the parent by one bit, so the kernels keep the parent
// in registers), appended to the probe queue. Just before, it prefetches the
// slots of what was queued earlier; after, it probes those, in order. (One
// kernel call per batch: a kernel sets up the parent's state once per call,
// and splitting the batch to spread the prefetches measured no faster.) The
// key buffer is not touched, and the counter ends where the plain walk
// leaves it.
template <class Plan>
void walk_last_level_span(WorkerState& state, LastLevelBatch& batch, uint32_t j_begin, uint32_t j_end) {
  static_assert(Plan::kKeyBits <= kKeyBits, "a batch holds at most kMaxBatchKeys keys");
  const uint32_t p = state.positions[kMaxSetBits - 2];
  const uint64_t before = state.visit_counter;
  const uint32_t first =
      j_begin + static_cast<uint32_t>((kThreadCount - (before + 1) % kThreadCount) % kThreadCount);
  size_t count = 0;
  for (uint32_t j = first; j < j_end; j += kThreadCount) batch.flip_bits[count++] = p - 1 - j;
  state.visit_counter = before + (j_end - j_begin);
  if (count == 0) return;
  state.positions[kMaxSetBits - 1] = batch.flip_bits[count - 1];

  ProbeQueue& queue = batch.queue;
  if (queue.count + count > kProbeQueueCapacity) probe_queued(state, queue, queue.count);
  const size_t waiting = queue.count;
  Hash128* fresh = queue.hashes + waiting;
  // The waiting slots' misses run while this batch is hashed.
  if constexpr (plan_probes_table<Plan>()) prefetch_queued(state.table, queue, waiting);
  Plan::hash_batch(state.key, Plan::kKeyBits / 8, batch.flip_bits, count, fresh);
  uint64_t c = before + 1 + (first - j_begin);
  for (size_t i = 0; i < count; ++i, c += kThreadCount) queue.counters[waiting + i] = c;
  queue.count = waiting + count;
  if constexpr (plan_probes_table<Plan>()) probe_queued(state, queue, waiting);
  else queue.count = 0;
}

template <class Plan>
void walk_last_level(WorkerState& state, LastLevelBatch& batch) {
  walk_last_level_span<Plan>(state, batch, 0, state.positions[kMaxSetBits - 2]);
}

template <class Plan>
void enumerate_level(int level, WorkerState& state) {
  uint32_t p = state.positions[level];
  flip_key_bit(state.key, p);
  visit_key<Plan>(state);
  if constexpr (PlanHashesBatches<Plan>) {
    if (level == kMaxSetBits - 2) {
      walk_last_level<Plan>(state, *state.batch);
      flip_key_bit(state.key, p);
      return;
    }
  }
  if (level < kMaxSetBits - 1) {
    for (uint32_t c = p; c-- > 0;) {
      state.positions[level + 1] = c;
      enumerate_level<Plan>(level + 1, state);
    }
  }
  flip_key_bit(state.key, p);
}

// Probes what the fast walk still holds in its queue, at the end of a walk.
template <class Plan>
void probe_all_queued(WorkerState& state) {
  if constexpr (PlanHashesBatches<Plan> && plan_probes_table<Plan>())
    probe_queued(state, state.batch->queue, state.batch->queue.count);
}

// Walks level 0 itself and returns when every key has been visited; the key
// buffer is all zero again by then.
template <class Plan>
void run_enumeration(WorkerState& state) {
  for (uint32_t b = Plan::kKeyBits; b-- > 0;) {
    state.positions[0] = b;
    flip_key_bit(state.key, b);
    visit_key<Plan>(state);
    for (uint32_t c = b; c-- > 0;) {
      state.positions[1] = c;
      enumerate_level<Plan>(1, state);
    }
    flip_key_bit(state.key, b);
  }
  probe_all_queued<Plan>(state);  // the last keys queued
}

// Runs walk(state) on a fresh state for the worker of `args`: its own key
// buffer, all zero; the counter at its thread index; the fast walk's scratch.
template <class Plan, class Walk>
void run_worker(const WorkerArgs& args, Walk walk) {
  uint8_t key[Plan::kKeyBits / 8];
  std::memset(key, 0, sizeof key);
  LastLevelBatch batch;
  batch.queue.count = 0;
  batch.queue.prefetched = 0;
  WorkerState state{};
  state.batch = &batch;
  state.visit_counter = static_cast<uint64_t>(args.thread_index);
  state.table = args.table;
  state.key = key;
  state.thread_index = args.thread_index;
  walk(state);
}

// Thread start routine of the whole search; its parameter is the worker's WorkerArgs.
template <class Plan>
ThreadExitCode THREAD_ROUTINE_CALL search_worker(void* parameter) {
  run_worker<Plan>(*static_cast<const WorkerArgs*>(parameter), [](WorkerState& state) { run_enumeration<Plan>(state); });
  return 0;
}
