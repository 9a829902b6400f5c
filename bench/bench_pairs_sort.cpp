// collide_pairs' merge of sampled records on one thread: records in, the
// curve and the full collisions out, sorted in memory or in runs on disk
// (in TMPDIR). Records per second; the records are random, as an ideal
// hash's are.
//   bench_pairs_sort --benchmark_filter=InMemory/100000000   (about 2.4 GB)
#include <benchmark/benchmark.h>

#include <string>

#include "lib/pairs_merge/pairs_sort.h"
#include "lib/platform/scratch_dir.h"
#include "testkit/support/pairs_records.h"

namespace {

// The whole merge: every record through the sorter into the tally.
void merge(benchmark::State& state, uint64_t memory_bytes) {
  const uint64_t count = static_cast<uint64_t>(state.range(0));
  for (auto _ : state) {
    PairsSorter sorter;
    PairsTally tally;
    std::string error;
    start_sort(sorter, memory_bytes, system_temp_dir(), false);
    // Made as they are added: a copy of 10^8 records would double the memory.
    TestRandom random{1};
    for (uint64_t i = 1; i <= count; ++i)
      if (!add_sorted_record(sorter, {i, next_random(random) >> 20, next_random(random)}, error))
        state.SkipWithError(error.c_str());
    if (!finish_sort(sorter, tally, error)) state.SkipWithError(error.c_str());
    end_sort(sorter);
    benchmark::DoNotOptimize(tally.agree);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void InMemory(benchmark::State& state) { merge(state, ~uint64_t{0}); }
// A budget of an eighth of the records: eight runs merged in one pass.
void OnDisk(benchmark::State& state) {
  merge(state, static_cast<uint64_t>(state.range(0)) * kPairsRecordBytes / 8);
}

BENCHMARK(InMemory)->Arg(1 << 20)->Arg(1 << 24)->Arg(100'000'000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(OnDisk)->Arg(1 << 24)->Arg(100'000'000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
