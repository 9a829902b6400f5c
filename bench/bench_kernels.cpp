// Nanoseconds per 400-byte key of every hash form the searchers can run on
// this processor, on one thread: the single-key forms, every batch kernel,
// and XXH3_128bits alone and from the parent key. Each result has a `ns_per_key` counter.
//
// Batches are fed as a worker feeds them: a parent key, and a few hundred
// keys that each differ from it by one bit. "walk" takes the bits in the
// walk's order (descending, every eighth, as one worker hashes them), so
// neighbouring keys share chunks; "random" scatters them over the key.
#include <benchmark/benchmark.h>
#include <xxhash.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "lib/hashes/aes_hash.h"
#include "lib/hashes/spooky.h"
#include "lib/kernels/batch.h"
#include "lib/kernels/cpu_features.h"
#include "lib/kernels/xxh3_avx2.h"
#include "lib/kernels/xxh3_from_parent.h"
#include "lib/search/search.h"

namespace {

constexpr size_t kBatchKeys = 384;
constexpr size_t kMaxKernels = 8;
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

Hash128 xxh3_library(const uint8_t* data, uint64_t length) {
  const XXH128_hash_t d = XXH3_128bits(data, length);
  return {d.low64, d.high64};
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
  const Xxh3ChildrenFn children = select_xxh3_children().fn;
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
  SpookyBatchKernel spooky[kMaxKernels];
  const size_t n_spooky = available_spooky_batch_kernels(spooky, kMaxKernels);
  for (size_t i = 0; i < n_spooky; ++i) {
    for (Feed feed : {Feed::walk, Feed::walk_zero_seeds, Feed::random}) {
      const std::string name = std::string("spooky/batch_") + spooky[i].name + "/" + feed_name(feed);
      benchmark::RegisterBenchmark(name.c_str(), spooky_batch, spooky[i].fn, feed);
    }
  }

  benchmark::RegisterBenchmark("aes/single_portable", single_key, aes_hash128_portable);
  if (aes_hash_vector_supported()) benchmark::RegisterBenchmark("aes/single_vector", single_key, aes_hash128_vector);
  AesBatchKernel aes[kMaxKernels];
  const size_t n_aes = available_aes_batch_kernels(aes, kMaxKernels);
  for (size_t i = 0; i < n_aes; ++i) {
    for (Feed feed : {Feed::walk, Feed::random}) {
      const std::string name = std::string("aes/batch_") + aes[i].name + "/" + feed_name(feed);
      benchmark::RegisterBenchmark(name.c_str(), aes_batch, aes[i].fn, feed);
    }
  }

  benchmark::RegisterBenchmark("xxh3/XXH3_128bits", xxh3, xxh3_library);
  if (cpu_features().avx2) benchmark::RegisterBenchmark("xxh3/XXH3_128bits_inline_avx2", xxh3, xxh3_128bits_avx2);
  Xxh3ChildrenKernel xxh3_kernels[kMaxKernels];
  const size_t n_xxh3 = available_xxh3_children_kernels(xxh3_kernels, kMaxKernels);
  for (size_t i = 0; i < n_xxh3; ++i) {
    for (Feed feed : {Feed::walk, Feed::random}) {
      const std::string name = std::string("xxh3/from_parent_") + xxh3_kernels[i].name + "/" + feed_name(feed);
      benchmark::RegisterBenchmark(name.c_str(), xxh3_from_parent, xxh3_kernels[i].fn, feed);
    }
  }
  for (size_t i = 0; i < n_spooky; ++i) {
    const std::string name = std::string("spooky_xxh3/batch_") + spooky[i].name + "/walk";
    benchmark::RegisterBenchmark(name.c_str(), spooky_xxh3_batch, spooky[i].fn);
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

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  register_all();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
