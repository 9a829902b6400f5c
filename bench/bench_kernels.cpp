// Nanoseconds per 400-byte key of every hash form the searchers may run on
// this processor (within COLLIDE128_CPU_CAP, lib/kernels/kernel_select.h), on
// one thread: the single-key forms, every batch kernel, and XXH3_128bits
// alone and from the parent key. Each result has a `ns_per_key` counter. The
// header of the output names the cap and the kernel each searcher chooses.
//
// Batches are fed as a worker feeds them: a parent key, and a few hundred
// keys that each differ from it by one bit. "walk" takes the bits in the
// walk's order (descending, every eighth, as one worker hashes them), so
// neighbouring keys share chunks; "random" scatters them over the key.
#include <benchmark/benchmark.h>
#include <xxhash.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "lib/hashes/aes_hash.h"
#include "lib/hashes/spooky.h"
#include "lib/kernels/batch.h"
#include "lib/kernels/kernel_table.h"
#include "lib/kernels/xxh3_batch.h"
#include "lib/kernels/xxh3_from_parent.h"
#include "lib/kernels/xxh3_single.h"
#include "lib/search/search.h"

namespace {

constexpr size_t kBatchKeys = 384;
constexpr uint32_t kWalkStride = kThreadCount;

// walk_zero_seeds: the walk with every seed zero, as collide_spooky hashes;
// the other feeds give each key seeds of its own, as collide_spooky_xxh3 does.
enum class Feed { walk, walk_zero_seeds, random };

const char* feed_name(Feed f) {
  switch (f) {
    case Feed::walk: return "walk";
    case Feed::walk_zero_seeds: return "walk_zero_seeds";
    default: return "random";
  }
}

struct Batch {
  std::vector<uint8_t> parent;
  std::vector<uint32_t> flips;
  std::vector<Hash128> seeds;
};

Batch make_batch(Feed feed) {
  Batch b;
  b.parent.assign(kKeyBytes, 0);
  // A level-4 key of the walk: four high bits set.
  for (uint32_t bit : {3199u, 3150u, 3101u, 3100u}) b.parent[bit / 8] |= static_cast<uint8_t>(1u << (bit % 8));
  std::mt19937_64 rng(42);
  for (size_t i = 0; i < kBatchKeys; ++i) {
    const uint32_t bit = feed == Feed::random ? static_cast<uint32_t>(rng() % kKeyBits)
                                              : static_cast<uint32_t>(3099 - kWalkStride * i);
    b.flips.push_back(bit);
    b.seeds.push_back(feed == Feed::walk_zero_seeds ? Hash128{0, 0} : Hash128{rng(), rng()});
  }
  return b;
}

void set_key_counters(benchmark::State& state, size_t keys_per_iteration) {
  const auto keys = static_cast<double>(state.iterations() * keys_per_iteration);
  state.SetItemsProcessed(static_cast<int64_t>(keys));
  // Per thread: the counters of all threads are averaged, and the rate is
  // taken over all threads' iterations.
  state.counters["ns_per_key"] =
      benchmark::Counter(static_cast<double>(keys_per_iteration) / state.threads(),
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert |
                             benchmark::Counter::kAvgThreads);
}

using SingleKeyFn = void (*)(const void*, uint64_t, uint64_t*, uint64_t*);

void single_key(benchmark::State& state, SingleKeyFn fn) {
  std::vector<uint8_t> key = make_batch(Feed::walk).parent;
  size_t i = 0;
  for (auto _ : state) {
    uint64_t h1 = 0, h2 = 0;
    fn(key.data(), kKeyBytes, &h1, &h2);
    benchmark::DoNotOptimize(h1);
    benchmark::DoNotOptimize(h2);
    key[i++ % kKeyBytes] ^= 1;  // a new key each time, as the walk gives
  }
  set_key_counters(state, 1);
}

void xxh3(benchmark::State& state, Hash128 (*fn)(const uint8_t*, uint64_t)) {
  std::vector<uint8_t> key = make_batch(Feed::walk).parent;
  size_t i = 0;
  for (auto _ : state) {
    const Hash128 h = fn(key.data(), kKeyBytes);
    benchmark::DoNotOptimize(h);
    key[i++ % kKeyBytes] ^= 1;
  }
  set_key_counters(state, 1);
}

// The batch form collide_spooky_xxh3 runs: the parent's accumulators once,
// then each child from them.
void xxh3_from_parent(benchmark::State& state, Xxh3ChildrenFn children, Feed feed) {
  const Batch b = make_batch(feed);
  std::vector<Hash128> out(kBatchKeys);
  for (auto _ : state) {
    Xxh3Parent prepared;
    xxh3_parent_prepare(b.parent.data(), kKeyBytes, &prepared);
    children(prepared, b.flips.data(), kBatchKeys, out.data());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  set_key_counters(state, kBatchKeys);
}

void spooky_batch(benchmark::State& state, SpookyBatchFn fn, Feed feed) {
  const Batch b = make_batch(feed);
  std::vector<Hash128> out(kBatchKeys);
  for (auto _ : state) {
    fn(b.parent.data(), kKeyBytes, b.flips.data(), kBatchKeys, b.seeds.data(), out.data());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  set_key_counters(state, kBatchKeys);
}

void aes_batch(benchmark::State& state, AesBatchFn fn, Feed feed) {
  const Batch b = make_batch(feed);
  std::vector<Hash128> out(kBatchKeys);
  for (auto _ : state) {
    fn(b.parent.data(), kKeyBytes, b.flips.data(), kBatchKeys, out.data());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  set_key_counters(state, kBatchKeys);
}

// collide_spooky_xxh3's batch as its hash_key_batch runs it: every key's
// XXH3 digest from the parent (the selected kernel), then those digests as the keys' SpookyHash
// seeds, in place.
void spooky_xxh3_batch(benchmark::State& state, SpookyBatchFn fn) {
  const Batch b = make_batch(Feed::walk);
  const Xxh3ChildrenFn children = select_kernel(kXxh3ChildrenKernels).fn;
  std::vector<Hash128> out(kBatchKeys);
  for (auto _ : state) {
    Xxh3Parent prepared;
    xxh3_parent_prepare(b.parent.data(), kKeyBytes, &prepared);
    children(prepared, b.flips.data(), kBatchKeys, out.data());
    fn(b.parent.data(), kKeyBytes, b.flips.data(), kBatchKeys, out.data(), out.data());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  set_key_counters(state, kBatchKeys);
}

void spooky_zero_seeds(const void* data, uint64_t length, uint64_t* h1, uint64_t* h2) {
  *h1 = 0;
  *h2 = 0;
  spooky_hash128(data, length, h1, h2);
}

void register_all() {
  benchmark::RegisterBenchmark("spooky/single", single_key, spooky_zero_seeds);
  const std::vector<SpookyBatchKernel> spooky = allowed_kernels(kSpookyBatchKernels);
  for (const SpookyBatchKernel& kernel : spooky) {
    for (Feed feed : {Feed::walk, Feed::walk_zero_seeds, Feed::random}) {
      const std::string name = std::string("spooky/batch_") + kernel.name + "/" + feed_name(feed);
      benchmark::RegisterBenchmark(name.c_str(), spooky_batch, kernel.fn, feed);
    }
  }

  for (const AesSingleKernel& form : allowed_kernels(kAesSingleKernels))
    benchmark::RegisterBenchmark((std::string("aes/single_") + form.name).c_str(), single_key, form.fn);
  for (const AesBatchKernel& kernel : allowed_kernels(kAesBatchKernels)) {
    for (Feed feed : {Feed::walk, Feed::random}) {
      const std::string name = std::string("aes/batch_") + kernel.name + "/" + feed_name(feed);
      benchmark::RegisterBenchmark(name.c_str(), aes_batch, kernel.fn, feed);
    }
  }

  for (const Xxh3SingleKernel& form : allowed_kernels(kXxh3SingleKernels))
    benchmark::RegisterBenchmark((std::string("xxh3/XXH3_128bits_") + form.name).c_str(), xxh3, form.fn);
  for (const Xxh3ChildrenKernel& kernel : allowed_kernels(kXxh3ChildrenKernels)) {
    for (Feed feed : {Feed::walk, Feed::random}) {
      const std::string name = std::string("xxh3/from_parent_") + kernel.name + "/" + feed_name(feed);
      benchmark::RegisterBenchmark(name.c_str(), xxh3_from_parent, kernel.fn, feed);
    }
  }
  for (const SpookyBatchKernel& kernel : spooky) {
    const std::string name = std::string("spooky_xxh3/batch_") + kernel.name + "/walk";
    benchmark::RegisterBenchmark(name.c_str(), spooky_xxh3_batch, kernel.fn);
  }

  // Each searcher's batch (its selected kernels, the walk's feed) on one
  // thread and on eight at once: what running the eight workers together
  // costs the kernel alone, without the walk around it. items_per_second is
  // then the eight threads' sum; ns_per_key is per key and thread.
  const SpookyBatchKernel spooky_best = select_spooky_batch();
  const AesBatchKernel aes_best = select_aes_batch();
  const std::string threads = "threads/";
  for (benchmark::internal::Benchmark* b : {
           benchmark::RegisterBenchmark((threads + "collide_spooky/" + spooky_best.name).c_str(), spooky_batch,
                                        spooky_best.fn, Feed::walk_zero_seeds),
           benchmark::RegisterBenchmark((threads + "collide_spooky_xxh3/" + spooky_best.name).c_str(),
                                        spooky_xxh3_batch, spooky_best.fn),
           benchmark::RegisterBenchmark((threads + "collide_aes/" + aes_best.name).c_str(), aes_batch, aes_best.fn,
                                        Feed::walk),
       }) {
    b->Threads(1)->Threads(kThreadCount)->UseRealTime();
  }
}

// What the searchers choose here, in the output's header.
void add_chosen_kernels_to_context() {
  const char* cap = std::getenv(kCpuCapVariable);
  benchmark::AddCustomContext(kCpuCapVariable, cap != nullptr && *cap != '\0' ? cap : "(none)");
  benchmark::AddCustomContext("SpookyHash batch", select_spooky_batch().name);
  benchmark::AddCustomContext("AES-round batch", select_aes_batch().name);
  benchmark::AddCustomContext("AES-round single key", aes_hash128_form());
  prepare_xxh3_batch("bench_kernels");
  benchmark::AddCustomContext("XXH3 batch", xxh3_batch_kernel());
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  add_chosen_kernels_to_context();
  register_all();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
