// The command line of collide_plugin (and of the tests' small-key
// plug-in searcher): --hash LIBRARY anywhere, the searchers' own arguments
// around it. Loads and checks the library before anything is allocated,
// prints the line that names it, then runs the search.
#pragma once

#include "lib/keys/key_position.h"
#include "lib/search/slice_args.h"

// Runs the search of `searches` on the library's hash, its own family or
// the command line's. Returns the process's exit status.
int run_plugin_program(int argc, char** argv, const SearcherSearches& searches);
