// The programs' search of a family of keys given on the command line
// (--key-bytes L, --max-bits S): the searcher's hash on the plan whose family
// is read at run time, whole or a slice, with the sampled-pairs file or
// without. Apart from main.cpp, so that the searchers' own family is
// compiled as it would be with no other.
#include "lib/hashes/registry.h"
#include "lib/search/builtin_plan.h"
#include "lib/search/sampling_plan.h"

namespace {
struct FamilySearchPlan : SEARCHER_NAMESPACE::FamilyPlan {};
struct FamilySamplingPlan : SamplingPlan<SEARCHER_NAMESPACE::FamilyPlan> {};
}  // namespace

int run_builtin_family(const SliceRange* slice, SampleWriter* writer) {
  return run_plan_search<FamilySearchPlan, FamilySamplingPlan>(slice, writer);
}
