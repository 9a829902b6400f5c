// collide_plugin's search with the sampled-pairs file (--pairs DIR), apart
// from its main.cpp as the searchers' is.
#include "core/pairs_plan.h"
#include "core/plugin_search.h"
#include "hashes/plugin_hash.h"

namespace {
struct PairsSearchPlan : PairsPlan<PluginPlan<kKeyBits>> {};
}  // namespace

int run_plugin_pairs(const SliceRange* slice, PairsWriter& writer) {
  return run_pairs_search<PairsSearchPlan>(slice, writer);
}
