// finishing_search: the searchers' own driver and command line on the family of
// 5-byte keys with 1 to 5 bits set (760,098 keys) with the real SpookyHash,
// both seeds zero, its family fixed when it is built, as the searchers' own
// is. A whole search, or any slice of it, runs to "all done" in well under a
// second beside the setup of the real 1.5 GiB table; the tests of slices and
// of the tools that run and judge them use it where a real searcher would
// never finish. Its logs begin with the family's line, as those of a
// searcher run with --key-bytes 5 do.
#include "lib/hashes/registry.h"
#include "lib/search/driver.h"
#include "lib/search/sampling_plan.h"
#include "lib/search/slice_args.h"
#include "lib/search/slice_walk.h"

namespace {
constexpr KeyFamily kSmallFamily = {5, 5};
struct SmallPlan : collide_spooky::Plan<kSmallFamily> {};

struct FinishingSamplingPlan : SamplingPlan<collide_spooky::Plan<kSmallFamily>> {};

int run_finishing_whole() { return run_search<SmallPlan>(); }
int run_finishing_slice(const SliceRange& slice) { return run_search<SmallPlan, slice_worker<SmallPlan>>(&slice); }
int run_finishing_sampling(const SliceRange* slice, SampleWriter& writer) {
  return run_sampling_search<FinishingSamplingPlan>(slice, writer);
}
}  // namespace

int main(int argc, char** argv) {
  return run_searcher_arguments(argc, argv, "finishing_search",
                                {kSmallFamily, run_finishing_whole, run_finishing_slice, run_finishing_sampling, nullptr});
}
