// The process entry of every searcher; the program's hash_key decides which,
// and SEARCHER_NAME (set by the build) is the name it gives itself.
#include "core/searcher_main.h"
#include "core/shipped_plan.h"

int main(int argc, char** argv) { return searcher_main<ShippedPlan<kKeyBits>>(argc, argv, SEARCHER_NAME); }
