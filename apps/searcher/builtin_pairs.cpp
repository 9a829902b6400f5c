// The programs' search with the sampled-pairs file (--pairs DIR): the
// searcher's plan wrapped by lib/search/pairs_plan.h, whole or a slice. Apart from
// main.cpp, as the slice's search is, so that the search without it is
// compiled as it would be with no sampling at all.
#include "lib/hashes/registry.h"
#include "lib/search/builtin_plan.h"
#include "lib/search/pairs_plan.h"

namespace {
struct PairsSearchPlan : PairsPlan<SEARCHER_NAMESPACE::Plan<kDefaultFamily>> {};
}  // namespace

int run_builtin_sampling(const SliceRange* slice, PairsWriter& writer) {
  return run_pairs_search<PairsSearchPlan>(slice, writer);
}
