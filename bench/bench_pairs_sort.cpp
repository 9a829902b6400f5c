// collide_pairs' merge of sampled records on one thread: records in, the
// curves and the full collisions out, sorted in memory or in runs on disk
// (in TMPDIR). Records per second; the records are random, as an ideal
// hash's are.
//   bench_pairs_sort --benchmark_filter=InMemory/100000000   (about 4 GB)
#include <benchmark/benchmark.h>

#include <string>

#include "lib/pairs_merge/pairs_merge_sort.h"
#include "lib/platform/scratch_dir.h"
#include "testkit/support/sample_records.h"

namespace {

// The whole merge: every record through the sorters into the tally.
void merge(benchmark::State& state, uint64_t memory_bytes) {
  const uint64_t count = static_cast<uint64_t>(state.range(0));
  for (auto _ : state) {
    MergeSorters sorters;
    PairsTally tally;
    std::string error;
    start_merge_sort(sorters, memory_bytes, system_temp_dir(), nullptr, false);
    // Made as they are added: a copy of 10^8 records would double the memory.
    TestRandom random{1};
    for (uint64_t i = 1; i <= count; ++i)
      if (!add_merge_record(sorters, {i, next_random(random) >> 20, next_random(random)}, error))
        state.SkipWithError(error.c_str());
    if (!finish_merge_sort(sorters, tally, error)) state.SkipWithError(error.c_str());
    end_merge_sort(sorters);
    benchmark::DoNotOptimize(tally.curves);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void InMemory(benchmark::State& state) { merge(state, ~uint64_t{0}); }
// A budget of an eighth of what the records and their keys take: eight
// runs of each merged in one pass.
void OnDisk(benchmark::State& state) {
  merge(state, static_cast<uint64_t>(state.range(0)) * (kSampleRecordBytes + 2 * sizeof(uint64_t)) / 8);
}

BENCHMARK(InMemory)->Arg(1 << 20)->Arg(1 << 24)->Arg(100'000'000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(OnDisk)->Arg(1 << 24)->Arg(100'000'000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
