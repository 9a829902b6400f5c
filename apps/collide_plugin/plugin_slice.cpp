/*
 * Runs one slice of a plug-in hash's search over the default key family through run_search.
 */
#include "apps/collide_plugin/plugin_search.h"
#include "lib/hashes/plugin_hash.h"
#include "lib/search/driver.h"
#include "lib/search/slice_walk.h"

namespace {
struct SlicePlan : PluginPlan<kDefaultFamily> {};
}  // namespace

int run_plugin_slice(const SliceRange& slice) { return run_search<SlicePlan, slice_worker<SlicePlan>>(&slice); }
