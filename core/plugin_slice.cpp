/*
 * Runs one slice with the plug-in's hash, giving run_search slice_worker as its worker.
 */
#include "core/driver.h"
#include "core/plugin_search.h"
#include "core/slice_walk.h"
#include "hashes/plugin_hash.h"

namespace {
struct SlicePlan : PluginPlan<kKeyBits> {};
}  // namespace

int run_plugin_slice(const SliceRange& slice) { return run_search<SlicePlan, slice_worker<SlicePlan>>(&slice); }
