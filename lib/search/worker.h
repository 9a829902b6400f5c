// The key enumerator and worker loop. Every worker walks all keys of the
// plan's family (lib/keys/key_family.h: L bytes, 1 to S bits set), in the
// same order, by flipping single bits; worker t hashes the keys at which its
// visit counter (started at t) is a multiple of kThreadCount, so each key is
// hashed by exactly one worker with no talk between them.
//
// The walk is a template over a search plan, a type with its family, fixed
// when the program is built or chosen at run time (one of)
//   static constexpr KeyFamily kFamily;                  // fixed
//   static KeyFamily family();                           // read at run time
// and its hash
//   static Hash128 hash(const uint8_t* key, uint64_t length);
// and optionally the batch form of the same hash, which turns on the fast
// walk of the last level (below):
//   static void hash_batch(const uint8_t* parent, uint64_t length,
//                          const uint32_t* flip_bits, size_t count, Hash128* out);
// A plan may also declare `static constexpr bool kProbesTable = false;` to hash
// the keys and drop the results (the search benchmark's compute limit), or
// `static constexpr bool kTakesSample = true;` with the hooks of the
// sampled-pairs file (lib/search/sampling_plan.h), called where each key's hash is
// at hand and before each progress line:
//   static void sample_hashed(int32_t thread, const Hash128* hashes, size_t count,
//                             uint64_t first_position);   // positions + kThreadCount each
//   static void before_progress_line(int32_t thread, uint64_t covered);
// The programs walk their own family, kDefaultFamily, with a fixed plan, so
// that its every bound is a constant of the compiled walk; tests use small
// families.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstring>

#include "lib/formats/log_lines.h"
#include "lib/keys/key_family.h"
#include "lib/platform/platform.h"
#include "lib/search/search.h"
#include "lib/search/table.h"

inline void flip_key_bit(uint8_t* key, uint32_t position) {
  key[position / 8] ^= static_cast<uint8_t>(1u << (position % 8));
}

template <class Plan>
constexpr bool plan_family_is_fixed() {
  return requires { Plan::kFamily; };
}

// The plan's family: a constant, or the run-time plan's one.
template <class Plan>
inline KeyFamily plan_family() {
  if constexpr (plan_family_is_fixed<Plan>()) return Plan::kFamily;
  else return Plan::family();
}

// The bytes of a worker's key buffer: the family's, or the longest any
// family has.
template <class Plan>
constexpr int plan_key_buffer_bytes() {
  if constexpr (plan_family_is_fixed<Plan>()) return Plan::kFamily.key_bytes;
  else return kKeyBytes;
}

// The family of `Plan`, for a plan that wraps it: the same constant, or the
// same run-time read.
template <class Plan, bool = plan_family_is_fixed<Plan>()>
struct FamilyOf {
  static constexpr KeyFamily kFamily = Plan::kFamily;
};
template <class Plan>
struct FamilyOf<Plan, false> {
  static KeyFamily family() { return Plan::family(); }
};

template <class Plan>
concept PlanHashesBatches = requires(const uint8_t* parent, const uint32_t* flips, Hash128* out) {
  { Plan::hash_batch(parent, uint64_t{0}, flips, size_t{0}, out) };
};

inline void print_progress_line(uint64_t c, int32_t thread_index) {
  ProgressExponents e = progress_exponents(c);
  print_locked(kProgressLineFormat, e.count_exponent, e.covered_exponent, thread_index);
}

// The walk's default plan for the functions below that take one only for
// its hooks: no sampling.
struct UnsampledWalk {};

template <class Plan>
constexpr bool plan_takes_sample() {
  if constexpr (requires { Plan::kTakesSample; }) return Plan::kTakesSample;
  else return false;
}

// Hands `count` keys just hashed (counters first_counter, + kThreadCount,
// ...) to a sampling plan; nothing otherwise.
template <class Plan>
inline void sample_hashed(const WorkerState& state, const Hash128* hashes, size_t count, uint64_t first_counter) {
  if constexpr (plan_takes_sample<Plan>())
    Plan::sample_hashed(state.thread_index, hashes, count, first_counter - static_cast<uint64_t>(state.thread_index));
}

// sample_hashed of one key, passing its hash on.
template <class Plan>
inline const Hash128& sampled_key(const WorkerState& state, const Hash128& hash, uint64_t c) {
  sample_hashed<Plan>(state, &hash, 1, c);
  return hash;
}

// The progress line at counter c, where the walk is about to hash or probe
// its key: a sampling plan first writes out what the worker has sampled,
// every key before this one.
template <class Plan>
inline void print_worker_progress_line(const WorkerState& state, uint64_t c) {
  if constexpr (plan_takes_sample<Plan>())
    Plan::before_progress_line(state.thread_index, c - static_cast<uint64_t>(state.thread_index) - 1);
  print_progress_line(c, state.thread_index);
}

// The fast walk's hashed keys whose slots are still to be probed, in key
// order, in two halves that take turns and never move: single keys are
// appended to the filling half; a batch is hashed into the other, empty
// half while the first slots of the filling half are fetched; then the
// filling half is probed, each slot prefetched a fixed distance ahead of its
// probe, emptied, and the halves swap.
//
// A half holds one batch and the keys hashed after it until the next batch.
// In a family of 2 to kMaxSetBits bits set, between the end of one last
// level and the next, the walk visits at most kMaxKeysBetweenBatches keys:
// for 5 bits, at most seven keys of fewer bits between two keys of 4 bits
// (after {a,2,1,0}: {a,2,0} {a,1} {a,1,0} {a,0} {a-1} {a-1,a-2}
// {a-1,a-2,a-3}) plus the next such key itself, and eleven after the very
// last one ({3,2,0} to {0}); fewer with fewer bits. With more bits set the
// keys between two batches are many more (2^(S-1) - 1 at the end), and
// with one bit set there is no batch at all: a half that fills up is
// probed there and then (plan_queue_may_fill).
inline constexpr size_t kMaxKeysBetweenBatches = 11;
inline constexpr size_t kProbeHalfCapacity = kMaxBatchKeys + kMaxKeysBetweenBatches;

struct ProbeHalf {
  Hash128 hashes[kProbeHalfCapacity];
  uint64_t counters[kProbeHalfCapacity];
  size_t count;       // entries queued
  size_t prefetched;  // entries [0, prefetched) have had their slot prefetched
};

struct ProbeQueue {
  ProbeHalf halves[2];
  int filling;  // the half single keys go to; the other one is empty
};

inline void clear_probe_queue(ProbeQueue& queue) {
  queue.halves[0].count = queue.halves[0].prefetched = 0;
  queue.halves[1].count = queue.halves[1].prefetched = 0;
  queue.filling = 0;
}

// Scratch of the fast walk: the flip bits of one batch and the probe queue.
struct LastLevelBatch {
  uint32_t flip_bits[kMaxBatchKeys];
  ProbeQueue queue;
};

// How far ahead of its probe a slot is prefetched: enough misses in flight
// to keep the memory system busy for a thread, few enough that the line is
// still there. Chosen with the plain probe loop of bench_search, which
// tries distances from 16 to 128 (docs/measurements/search-tuning.md).
inline constexpr size_t kProbePrefetchDistance = 64;

inline void prefetch_queued(SearchTable table, ProbeHalf& half, size_t up_to) {
  for (; half.prefetched < up_to; ++half.prefetched) prefetch_slot(slot_address(table, half.hashes[half.prefetched]));
}

// Keeps the slots of the half's next kProbePrefetchDistance entries from
// entry i on prefetched: the window the probe of entry i needs ahead of it.
inline void prefetch_window(SearchTable table, ProbeHalf& half, size_t i) {
  prefetch_queued(table, half, std::min(half.count, i + kProbePrefetchDistance));
}

// Probes and stores every key of the half in key order, then empties it.
// Progress lines fall where the plain walk prints them, just before their
// key's probe, so a worker's output is the same line for line. Slots not yet
// prefetched are prefetched kProbePrefetchDistance probes ahead: a steady
// stream of misses that overlap each other, as in the plain probe loop.
template <class Plan = UnsampledWalk>
inline void probe_half(WorkerState& state, ProbeHalf& half) {
  const size_t count = half.count;
  for (size_t i = 0; i < count; ++i) {
    prefetch_window(state.table, half, i);
    const uint64_t c = half.counters[i];
    if ((c & (c - 1)) == 0) print_worker_progress_line<Plan>(state, c);
    const Hash128& hash = half.hashes[i];
    probe_slot(slot_address(state.table, hash), slot_fingerprint(hash), c);
  }
  half.count = half.prefetched = 0;
}

// Whether the keys between two batches can be more than a half holds: in a
// family other than those of 2 to kMaxSetBits bits set, known when the
// program is built.
template <class Plan>
constexpr bool plan_queue_may_fill() {
  if constexpr (plan_family_is_fixed<Plan>())
    return Plan::kFamily.max_bits < 2 || Plan::kFamily.max_bits > kMaxSetBits;
  else return true;
}

// Queues a key hashed by itself behind what the filling half holds. The
// other half is empty between batches, so probing a full filling half at
// once keeps every probe in key order.
template <class Plan = UnsampledWalk>
inline void queue_probe(WorkerState& state, ProbeQueue& queue, const Hash128& hash, uint64_t counter) {
  ProbeHalf& half = queue.halves[queue.filling];
  if constexpr (plan_queue_may_fill<Plan>()) {
    if (half.count == kProbeHalfCapacity) probe_half<Plan>(state, half);
  }
  assert(half.count < kProbeHalfCapacity && "more keys between two batches than kMaxKeysBetweenBatches");
  half.hashes[half.count] = hash;
  half.counters[half.count++] = counter;
}

// The keys still queued, at the end of a walk.
template <class Plan = UnsampledWalk>
inline void drain_probe_queue(WorkerState& state, ProbeQueue& queue) {
  probe_half<Plan>(state, queue.halves[queue.filling]);
}

// One step of the pipeline: hash_batch(out) hashes `count` keys into the
// empty half (their counters first_counter, + kThreadCount, ...) while the
// first kProbePrefetchDistance slots of the filling half are fetched; then
// the filling half is probed, the rest of its slots prefetched as the probes
// go, and the fresh one becomes the filling half. A sampling plan sees the
// fresh hashes while they are still in cache.
//
// Why not prefetch the whole half before the hashing, for all its misses to
// hide behind it: that burst of some 400 prefetches is far more than a core
// keeps in flight, the hashing waits behind it, and the memory system then
// idles while the half is probed; the searchers run faster with the burst
// cut to this head start and the steady prefetch of the probe loop. Nor is
// the rest spread over the hashing: smaller kernel calls with a share of the
// prefetches before each pay the kernels' set-up per call, and a share
// after each of the SpookyHash kernel's steps of nine keys slows the hashing
// by about what the misses would cost the probe loop
// (docs/measurements/search-tuning.md).
template <class Plan = UnsampledWalk, class HashBatch>
void hash_then_probe(WorkerState& state, ProbeQueue& queue, size_t count, uint64_t first_counter,
                     HashBatch hash_batch) {
  ProbeHalf& waiting = queue.halves[queue.filling];
  ProbeHalf& fresh = queue.halves[queue.filling ^ 1];
  prefetch_window(state.table, waiting, 0);  // the first probes' window, early
  if (count != 0) hash_batch(fresh.hashes);
  uint64_t c = first_counter;
  for (size_t i = 0; i < count; ++i, c += kThreadCount) fresh.counters[i] = c;
  fresh.count = count;
  sample_hashed<Plan>(state, fresh.hashes, count, first_counter);
  probe_half<Plan>(state, waiting);
  queue.filling ^= 1;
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
    const uint64_t length = static_cast<uint64_t>(plan_family<Plan>().key_bytes);
    queue_probe<Plan>(state, state.batch->queue, sampled_key<Plan>(state, Plan::hash(state.key, length), c), c);
  } else {
    if ((previous & c) == 0) print_worker_progress_line<Plan>(state, c);
    Hash128 hash = Plan::hash(state.key, static_cast<uint64_t>(plan_family<Plan>().key_bytes));
    sample_hashed<Plan>(state, &hash, 1, c);
    if constexpr (plan_probes_table<Plan>()) probe_and_store(state.table, hash, c);
  }
}

// The last level below the key the walk stands on (S - 1 bits set, the
// lowest at p): its p children add one bit each, child j bit p - 1 - j;
// this walks children j_begin .. j_end - 1 (all p in the whole search, fewer
// at the ends of a range of keys), at counters visit_counter + 1 ..
// visit_counter + j_end - j_begin. Instead of flipping its way
// through all of them, the worker steps straight to the children whose
// counter is a multiple of kThreadCount and hashes them as one batch (every
// child differs from the parent by one bit, so the kernels keep the parent
// in registers), into the probe queue's empty half, while the first slots
// of what was queued earlier are fetched; then it probes those, in order
// (hash_then_probe). The key buffer is not touched, and the counter ends
// where the plain walk leaves it.
template <class Plan>
void walk_last_level_span(WorkerState& state, LastLevelBatch& batch, uint32_t j_begin, uint32_t j_end) {
  const KeyFamily family = plan_family<Plan>();
  const uint32_t p = state.positions[family.max_bits - 2];
  const uint64_t before = state.visit_counter;
  const uint32_t first =
      j_begin + static_cast<uint32_t>((kThreadCount - (before + 1) % kThreadCount) % kThreadCount);
  size_t count = 0;
  for (uint32_t j = first; j < j_end; j += kThreadCount) batch.flip_bits[count++] = p - 1 - j;
  state.visit_counter = before + (j_end - j_begin);
  if (count != 0) state.positions[family.max_bits - 1] = batch.flip_bits[count - 1];

  const uint64_t length = static_cast<uint64_t>(family.key_bytes);
  auto hash_batch = [&](Hash128* out) { Plan::hash_batch(state.key, length, batch.flip_bits, count, out); };
  // An empty batch still probes what is queued, so that a half never holds
  // more than one batch.
  if constexpr (plan_probes_table<Plan>())
    hash_then_probe<Plan>(state, batch.queue, count, before + 1 + (first - j_begin), hash_batch);
  else if (count != 0) hash_batch(batch.queue.halves[1].hashes);
}

template <class Plan>
void walk_last_level(WorkerState& state, LastLevelBatch& batch) {
  walk_last_level_span<Plan>(state, batch, 0, state.positions[plan_family<Plan>().max_bits - 2]);
}

// The key at `level` (positions[0..level] set) and every key below it. With
// one bit set there is no last level to batch.
template <class Plan>
void enumerate_level(int level, WorkerState& state) {
  const int max_bits = plan_family<Plan>().max_bits;
  uint32_t p = state.positions[level];
  flip_key_bit(state.key, p);
  visit_key<Plan>(state);
  if constexpr (PlanHashesBatches<Plan>) {
    if (level == max_bits - 2) {
      walk_last_level<Plan>(state, *state.batch);
      flip_key_bit(state.key, p);
      return;
    }
  }
  if (level < max_bits - 1) {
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
    drain_probe_queue<Plan>(state, state.batch->queue);
}

// Walks every key, from level 0 on, and returns when every key has been
// visited; the key buffer is all zero again by then.
template <class Plan>
void run_enumeration(WorkerState& state) {
  for (uint32_t b = static_cast<uint32_t>(family_key_bits(plan_family<Plan>())); b-- > 0;) {
    state.positions[0] = b;
    enumerate_level<Plan>(0, state);
  }
  probe_all_queued<Plan>(state);  // the last keys queued
}

// A worker's own memory, on its thread's stack: its key buffer, the fast
// walk's scratch and the state that points at both.
template <class Plan>
struct WorkerFrame {
  uint8_t key[plan_key_buffer_bytes<Plan>()];
  LastLevelBatch batch;
  WorkerState state;
};

// Readies the frame for the worker of `args` and returns its state: the key
// all zero, the probe queue empty, the counter at its thread index.
template <class Plan>
WorkerState& start_worker_state(WorkerFrame<Plan>& frame, const WorkerArgs& args) {
  std::memset(frame.key, 0, sizeof frame.key);
  clear_probe_queue(frame.batch.queue);
  WorkerState& state = frame.state;
  state = WorkerState{};
  state.batch = &frame.batch;
  state.visit_counter = static_cast<uint64_t>(args.thread_index);
  state.table = args.table;
  state.key = frame.key;
  state.thread_index = args.thread_index;
  return state;
}

// Thread start routine of the whole search; its parameter is the worker's WorkerArgs.
template <class Plan>
ThreadExitCode THREAD_ROUTINE_CALL search_worker(void* parameter) {
  WorkerFrame<Plan> frame;
  run_enumeration<Plan>(start_worker_state(frame, *static_cast<const WorkerArgs*>(parameter)));
  return 0;
}
