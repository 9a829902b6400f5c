// collide_plugin's search with the sampled-pairs file (--pairs DIR), apart
// from its main.cpp as the searchers' is.
#include "apps/collide_plugin/plugin_search.h"
#include "lib/hashes/plugin_hash.h"
#include "lib/search/pairs_plan.h"

namespace {
struct PairsSearchPlan : PairsPlan<PluginPlan<kDefaultFamily>> {};
}  // namespace

int run_plugin_pairs(const SliceRange* slice, PairsWriter& writer) {
  return run_pairs_search<PairsSearchPlan>(slice, writer);
}
