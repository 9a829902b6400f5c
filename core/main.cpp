// The process entry of every searcher; the program's hash_key decides which,
// and SEARCHER_NAME (set by the build) is the name it gives itself.
#include "core/driver.h"
#include "core/shipped_plan.h"
#include "core/slice_args.h"

namespace {
// A type of this file alone: the walk's functions instantiated with it are
// local to it, so the compiler inlines those called from one place into
// their caller. The slice's walk is in a file of its own for the same
// reason: with it here, the whole search's walk was compiled less inlined.
struct SearcherPlan : ShippedPlan<kKeyBits> {};
}  // namespace

int main(int argc, char** argv) {
  if (argc <= 1) return run_search<SearcherPlan>();  // the whole search, exactly as it always was
  return run_searcher_arguments(argc, argv, SEARCHER_NAME, kKeyBits, run_shipped_slice);
}
