// A walk that hashes every key of a window of the enumeration (positions
// first..last, as lib/keys/key_position.h counts them), on many threads, and
// hands each key's hash to a visitor: no table. It is the searchers' own
// walk over a range (lib/search/range_walk.h) with their batches, run once for
// each of the kThreadCount worker partitions, so the keys and hashes are
// exactly those of a search; each thread takes one contiguous part of the
// window.
//
// The plan is that of lib/search/worker.h (its family, hash, optionally hash_batch
// and prepare). A thread's visitor is called, for every key of its part, as
//   visitor.key(const uint8_t* key, const Hash128& hash)            (a single key)
//   visitor.children(const uint8_t* parent, const uint32_t* flip_bits,
//                    size_t count, const Hash128* hashes)           (a batch: parent
//                                                                    plus one bit each)
// in the walk's order within each partition.
#pragma once

#include <algorithm>

#include "lib/keys/key_position.h"
#include "lib/platform/platform.h"
#include "lib/search/range_walk.h"
#include "lib/search/search.h"
#include "lib/search/worker.h"

// The visitor of the thread that is walking.
template <class Visitor>
inline thread_local Visitor* t_window_visitor = nullptr;

// The plan the walk runs: Plan's hashes, handed to the visitor, never to a table.
template <class Plan, class Visitor>
struct WindowPlan : FamilyOf<Plan> {
  static constexpr bool kProbesTable = false;
  static Hash128 hash(const uint8_t* key, uint64_t length) {
    const Hash128 h = Plan::hash(key, length);
    t_window_visitor<Visitor>->key(key, h);
    return h;
  }
  static void hash_batch(const uint8_t* parent, uint64_t length, const uint32_t* flip_bits, size_t count,
                         Hash128* out)
    requires PlanHashesBatches<Plan>
  {
    Plan::hash_batch(parent, length, flip_bits, count, out);
    t_window_visitor<Visitor>->children(parent, flip_bits, count, out);
  }
};

// Added to every counter of the window walk: a multiple of kThreadCount, so
// that each worker partition hashes its own keys, and far above any position,
// so that no counter is a power of two and the walk prints no progress line.
inline constexpr uint64_t kWindowCounterOffset = uint64_t{1} << 62;

// Walks positions first..last (1 <= first <= last <= the family's key count)
// on the calling thread: every key once, each partition in turn.
template <class Plan, class Visitor>
void walk_window_part(uint64_t first, uint64_t last, Visitor& visitor) {
  using Walk = WindowPlan<Plan, Visitor>;
  t_window_visitor<Visitor> = &visitor;
  for (int t = 0; t < kThreadCount; ++t) {
    WorkerFrame<Walk> frame;
    WorkerState& state = start_worker_state(frame, WorkerArgs{nullptr, t});
    state.visit_counter = kWindowCounterOffset + first - 1 + static_cast<uint64_t>(t);
    walk_range<Walk>(state, first, last);
  }
  t_window_visitor<Visitor> = nullptr;
}

template <class Plan, class Visitor>
struct WindowPart {
  uint64_t first;
  uint64_t last;
  Visitor* visitor;
};

template <class Plan, class Visitor>
ThreadExitCode THREAD_ROUTINE_CALL window_part_thread(void* parameter) {
  const auto* part = static_cast<const WindowPart<Plan, Visitor>*>(parameter);
  walk_window_part<Plan>(part->first, part->last, *part->visitor);
  return 0;
}

// The most threads one window walk uses: as many as one wait of the
// platform layer takes (64 handles on Windows).
inline constexpr int kMaxWindowThreads = 64;

// Walks positions first..last on `thread_count` threads (1..kMaxWindowThreads;
// fewer when the window has fewer keys), thread i with visitors[i], over
// the i-th of as many equal contiguous parts. Plan::prepare, if the plan
// has one, must have run. Returns false, with no thread left running, when
// a thread could not be started (visitors of parts that ran may then hold
// partial results), and, having started none, for a thread count outside
// 1..kMaxWindowThreads.
template <class Plan, class Visitor>
bool walk_window(uint64_t first, uint64_t last, int thread_count, Visitor* visitors) {
  if (thread_count < 1 || thread_count > kMaxWindowThreads) return false;
  const uint64_t keys = last - first + 1;
  const int threads = static_cast<int>(std::min<uint64_t>(keys, static_cast<uint64_t>(thread_count)));
  WindowPart<Plan, Visitor> parts[kMaxWindowThreads];
  ThreadHandle handles[kMaxWindowThreads];
  int started = 0;
  for (int i = 0; i < threads; ++i) {
    const SliceRange r = slice_range(static_cast<uint64_t>(i), static_cast<uint64_t>(threads), keys);
    parts[i] = {first - 1 + r.first, first - 1 + r.last, &visitors[i]};
    if (!start_thread(window_part_thread<Plan, Visitor>, &parts[i], &handles[i])) break;
    ++started;
  }
  // The parts live on this stack: every started thread is waited for.
  if (started > 0 && !wait_for_all_threads(handles, started)) exit_process_now(kExitFailure);
  return started == threads;
}
