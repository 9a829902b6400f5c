// small_search: the searchers' own driver and command line on 40-bit keys
// (760,098 keys) with the real SpookyHash, both seeds zero. A whole search,
// or any slice of it, runs to "all done" in well under a second beside the
// setup of the real 1.5 GiB table; the tests of slices and of the tools that
// run and judge them use it where a real searcher would never finish.
#include "lib/hashes/registry.h"
#include "lib/search/driver.h"
#include "lib/search/pairs_plan.h"
#include "lib/search/slice_args.h"
#include "lib/search/slice_walk.h"

namespace {
constexpr int kSmallKeyBits = 40;
struct SmallPlan : collide_spooky::Plan<kSmallKeyBits> {};

struct SmallPairsPlan : PairsPlan<collide_spooky::Plan<kSmallKeyBits>> {};

int run_small_whole() { return run_search<SmallPlan>(); }
int run_small_slice(const SliceRange& slice) { return run_search<SmallPlan, slice_worker<SmallPlan>>(&slice); }
int run_small_pairs(const SliceRange* slice, PairsWriter& writer) {
  return run_pairs_search<SmallPairsPlan>(slice, writer);
}
}  // namespace

int main(int argc, char** argv) {
  if (argc <= 1) return run_search<SmallPlan>();
  return run_searcher_arguments(argc, argv, "small_search", kSmallKeyBits, run_small_whole, run_small_slice, run_small_pairs);
}
