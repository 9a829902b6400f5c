// finishing_plugin_search --hash LIBRARY [--slice K/N | --slices N]:
// collide_plugin on the family of finishing_search (5-byte keys, 1 to 5 bits)
// (testkit/searchers/finishing_search.cpp), so that a search on a plug-in, and its
// slices, run to "all done" beside the built-in one.
#include "lib/hashes/plugin_hash.h"
#include "lib/search/driver.h"
#include "lib/search/sampling_plan.h"
#include "lib/search/plugin_args.h"
#include "lib/search/slice_walk.h"

namespace {
constexpr KeyFamily kSmallFamily = {5, 5};
struct SmallPlan : PluginPlan<kSmallFamily> {};

int run_whole() { return run_search<SmallPlan>(); }
int run_slice(const SliceRange& slice) { return run_search<SmallPlan, slice_worker<SmallPlan>>(&slice); }
struct FinishingSamplingPlan : SamplingPlan<PluginPlan<kSmallFamily>> {};
int run_sampling(const SliceRange* slice, SampleWriter& writer) { return run_sampling_search<FinishingSamplingPlan>(slice, writer); }
}  // namespace

int main(int argc, char** argv) {
  return run_plugin_program(argc, argv, {kSmallFamily, run_whole, run_slice, run_sampling, nullptr});
}
