// A searcher of the weak test hash: the shipped driver, walk and table.
#include "core/driver.h"
#include "tests/tools/weak_keys_plan.h"

int main() { return run_search<WeakKeysPlan>(); }
