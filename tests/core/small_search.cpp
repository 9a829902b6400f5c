// small_search: the searchers' own driver and command line on 40-bit keys
// (760,098 keys) with the real SpookyHash, both seeds zero. A whole search,
// or any slice of it, runs to "all done" in well under a second beside the
// setup of the real 1.5 GiB table; the tests of slices and of the tools that
// run and judge them use it where a real searcher would never finish.
#include "core/searcher_main.h"
#include "core/shipped_plan.h"

int main(int argc, char** argv) { return searcher_main<ShippedPlan<40>>(argc, argv, "small_search"); }
