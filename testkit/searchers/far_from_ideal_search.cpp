// A searcher of a deliberately weak hash, for judging real searcher output:
// the searchers' own driver, walk and table over the real 3200-bit key, with
// SpookyHash whose fingerprint keeps only 16 of its 48 bits. Collisions then
// come at 2^-16 per key instead of 2^-48. With arguments it takes the
// searchers' own (--slice K/N and the rest): a slice far from ideal.
#include "lib/hashes/spooky.h"
#include "lib/kernels/batch.h"
#include "lib/search/driver.h"
#include "lib/search/sampling_plan.h"
#include "lib/search/slice_args.h"
#include "lib/search/slice_walk.h"

namespace {

constexpr uint64_t kKeptFingerprintBits = 0xFFFF000000000000ull;
SpookyBatchFn g_spooky_batch = nullptr;
const Hash128 kZeroSeeds[kMaxBatchKeys] = {};

struct FarFromIdealSearch {
  static constexpr KeyFamily kFamily = kDefaultFamily;
  static Hash128 hash(const uint8_t* key, uint64_t length) {
    uint64_t h1 = 0, h2 = 0;
    spooky_hash128(key, length, &h1, &h2);
    return {h1, h2 & kKeptFingerprintBits};
  }
  static void hash_batch(const uint8_t* parent, uint64_t length, const uint32_t* flip_bits, size_t count,
                         Hash128* out) {
    g_spooky_batch(parent, length, flip_bits, count, kZeroSeeds, out);
    for (size_t i = 0; i < count; ++i) out[i].h2 &= kKeptFingerprintBits;
  }
  static void prepare() { g_spooky_batch = select_spooky_batch().fn; }
};

int run_far_from_ideal_whole() { return run_search<FarFromIdealSearch>(); }
int run_far_from_ideal_slice(const SliceRange& slice) { return run_search<FarFromIdealSearch, slice_worker<FarFromIdealSearch>>(&slice); }
struct FarFromIdealSamplingSearch : SamplingPlan<FarFromIdealSearch> {};
int run_far_from_ideal_sampling(const SliceRange* slice, SampleWriter& writer) {
  return run_sampling_search<FarFromIdealSamplingSearch>(slice, writer);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc <= 1) return run_search<FarFromIdealSearch>();
  return run_searcher_arguments(argc, argv, "far_from_ideal_search",
                                {kDefaultFamily, run_far_from_ideal_whole, run_far_from_ideal_slice, run_far_from_ideal_sampling, nullptr});
}
