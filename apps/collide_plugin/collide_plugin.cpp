// collide_plugin: the search of the searchers on a hash from a user's shared
// library (collide128/hash_plugin.h), named by --hash LIBRARY
// (lib/search/plugin_args.h).
#include "apps/collide_plugin/plugin_search.h"
#include "lib/hashes/plugin_hash.h"
#include "lib/search/driver.h"
#include "lib/search/plugin_args.h"

namespace {
// A type of this file alone, as in the searchers' main.cpp.
struct SearcherPlan : PluginPlan<kDefaultFamily> {};

int run_whole_search() { return run_search<SearcherPlan>(); }
}  // namespace

int main(int argc, char** argv) {
  return run_plugin_program(argc, argv,
                            {kDefaultFamily, run_whole_search, run_plugin_slice, run_plugin_sampling, run_plugin_family});
}
