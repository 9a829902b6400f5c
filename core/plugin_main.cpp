// collide_plugin: the search of the searchers on a hash from a user's shared
// library (collide128/hash_plugin.h), named by --hash LIBRARY
// (core/plugin_args.h).
#include "core/driver.h"
#include "core/plugin_args.h"
#include "core/plugin_search.h"
#include "hashes/plugin_hash.h"

namespace {
// A type of this file alone, as in the searchers' main.cpp.
struct SearcherPlan : PluginPlan<kKeyBits> {};

int run_whole_search() { return run_search<SearcherPlan>(); }
}  // namespace

int main(int argc, char** argv) {
  return run_plugin_program(argc, argv, kKeyBits, run_whole_search, run_plugin_slice, run_plugin_pairs);
}
