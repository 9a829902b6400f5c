// The command line of collide_plugin (and of the tests' small-key
// plug-in searcher): --hash LIBRARY anywhere, the searchers' own arguments
// around it. Loads and checks the library before anything is allocated,
// prints the line that names it, then runs the search.
#pragma once

#include "lib/keys/key_position.h"
#include "lib/search/slice_args.h"

// `key_bits` is the plan's; run_whole and run_slice run its whole search and
// one slice, run_pairs either of them with the record file of --pairs.
// Returns the process's exit status.
int run_plugin_program(int argc, char** argv, int key_bits, int (*run_whole)(),
                       int (*run_slice)(const SliceRange& slice), RunPairsSearchFn run_pairs);
