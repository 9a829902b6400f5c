// collide_plugin's search of a family given on the command line, apart
// from its main.cpp as the searchers' is.
#include "apps/collide_plugin/plugin_search.h"
#include "lib/hashes/plugin_hash.h"
#include "lib/search/sampling_plan.h"

namespace {
struct FamilySearchPlan : PluginFamilyPlan {};
struct FamilySamplingPlan : SamplingPlan<PluginFamilyPlan> {};
}  // namespace

int run_plugin_family(const SliceRange* slice, SampleWriter* writer) {
  return run_plan_search<FamilySearchPlan, FamilySamplingPlan>(slice, writer);
}
