// The programs' search with the sampled-pairs file (--pairs DIR): the
// searcher's plan wrapped by lib/search/sampling_plan.h, whole or a slice. Apart from
// main.cpp, as the slice's search is, so that the search without it is
// compiled as it would be with no sampling at all.
#include "lib/hashes/registry.h"
#include "lib/search/builtin_plan.h"
#include "lib/search/sampling_plan.h"

namespace {
struct SamplingSearchPlan : SamplingPlan<SEARCHER_NAMESPACE::Plan<kDefaultFamily>> {};
}  // namespace

int run_builtin_sampling(const SliceRange* slice, SampleWriter& writer) {
  return run_sampling_search<SamplingSearchPlan>(slice, writer);
}
