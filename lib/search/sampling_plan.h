// The walk with the sampled-pairs file: any plan of lib/search/worker.h wrapped
// so that its every hashed key whose sampled bits are zero becomes a record
// of its worker's buffer, each progress line is preceded by the worker's
// buffer and mark, and the end mark follows the last worker
// (lib/search/sample_writer.h). A separate instantiation of the walk: the plan
// without it compiles exactly as if there were no sampling.
#pragma once

#include "lib/search/driver.h"
#include "lib/search/sample_writer.h"
#include "lib/search/slice_walk.h"
#include "lib/search/worker.h"

template <class Plan>
struct SamplingPlan : Plan {
  static_assert(plan_probes_table<Plan>(), "the sample is taken beside the table's probes");
  static constexpr bool kTakesSample = true;
  // The search's one writer, set before the workers start.
  static inline SampleWriter* writer = nullptr;

  // `count` keys just hashed, at positions first_position, + kThreadCount,
  // ...: one mask test each, almost never taken (one key in 2^D).
  static void sample_hashed(int32_t thread, const Hash128* hashes, size_t count, uint64_t first_position) {
    SampleWriter& w = *writer;
    const uint64_t mask = w.mask;
    for (size_t i = 0; i < count; ++i)
      if (is_sampled(hashes[i], mask)) [[unlikely]]
        append_sample_record(w, thread, {first_position + i * kThreadCount, hashes[i].h1, hashes[i].h2});
  }
  static void before_progress_line(int32_t thread, uint64_t covered) {
    write_sample_worker_mark(*writer, thread, covered);
  }
  static void finish_search() { finish_sample_file(*writer); }
};

// The whole search (slice null) or one slice of Plan, SamplingPlan<...> itself,
// writing to `writer`, which is open; returns run_search's status.
template <class Plan>
int run_sampling_search(const SliceRange* slice, SampleWriter& writer) {
  Plan::writer = &writer;
  if (slice == nullptr) return run_search<Plan>();
  return run_search<Plan, slice_worker<Plan>>(slice);
}

// A search of Plan as a command line asks for it: the whole search (slice
// null) or one slice, through Pairs (SamplingPlan<...> of the same plan) where
// there is a record file.
template <class Plan, class Pairs>
int run_plan_search(const SliceRange* slice, SampleWriter* writer) {
  if (writer != nullptr) return run_sampling_search<Pairs>(slice, *writer);
  if (slice == nullptr) return run_search<Plan>();
  return run_search<Plan, slice_worker<Plan>>(slice);
}
