// The process entry of every searcher. SEARCHER_NAMESPACE (set by the build)
// is the namespace of the program's one hash (lib/hashes/registry.h), named as
// the program is.
#include <cstdio>
#include <string>

#include "lib/hashes/registry.h"
#include "lib/search/driver.h"
#include "lib/search/slice_args.h"

namespace searcher = SEARCHER_NAMESPACE;

namespace {
// A type of this file alone: the walk's functions instantiated with it are
// local to it, so the compiler inlines those called from one place into
// their caller. The slice's walk is in a file of its own for the same
// reason: a second caller here would keep the whole search's walk from
// being inlined as fully.
struct SearcherPlan : searcher::Plan<kDefaultFamily> {};

// The whole search asked for with arguments that ask for nothing else ("--").
int run_whole_search() { return run_search<SearcherPlan>(); }

// The known answers are of the searchers' own 400-byte keys: another
// family's length has the batch kernels checked against hash_key there.
bool check_family(const KeyFamily& family) {
  std::string failure;
  if (batch_form_holds(searcher::registered, static_cast<size_t>(family.key_bytes), &failure)) return true;
  std::fprintf(stderr, "%s: the hash under test fails its check at this length: %s\n", searcher::registered.searcher,
               failure.c_str());
  return false;
}
}  // namespace

int main(int argc, char** argv) {
  // A wrong hash would make every line of the search worthless: checked
  // before anything is allocated or printed, silent when it holds.
  std::string failure;
  if (!known_answers_hold(searcher::registered, &failure)) {
    std::fprintf(stderr, "%s: the hash under test fails its known answers: %s\n", searcher::registered.searcher,
                 failure.c_str());
    return kExitFailure;
  }
  if (argc <= 1) return run_search<SearcherPlan>();  // the whole search and nothing more
  return run_searcher_arguments(argc, argv, searcher::registered.searcher,
                                {kDefaultFamily, run_whole_search, run_builtin_slice, run_builtin_sampling,
                                 run_builtin_family, check_family});
}
