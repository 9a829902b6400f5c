// collide_plugin's search with the sampled-pairs file (--pairs DIR), apart
// from its main.cpp as the searchers' is.
#include "apps/collide_plugin/plugin_search.h"
#include "lib/hashes/plugin_hash.h"
#include "lib/search/sampling_plan.h"

namespace {
struct SamplingSearchPlan : SamplingPlan<PluginPlan<kDefaultFamily>> {};
}  // namespace

int run_plugin_sampling(const SliceRange* slice, SampleWriter& writer) {
  return run_sampling_search<SamplingSearchPlan>(slice, writer);
}
