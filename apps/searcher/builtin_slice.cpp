// A slice's search in the programs: the searcher's plan on the slice's
// workers. Apart from main.cpp, so that the whole search's code there is
// compiled as it would be with no slices at all.
#include "lib/hashes/registry.h"
#include "lib/search/driver.h"
#include "lib/search/slice_walk.h"

namespace {
struct SlicePlan : SEARCHER_NAMESPACE::Plan<kDefaultFamily> {};
}  // namespace

int run_builtin_slice(const SliceRange& slice) { return run_search<SlicePlan, slice_worker<SlicePlan>>(&slice); }
