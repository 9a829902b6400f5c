// A searcher of the weak test hash: the searchers' own driver, walk and table.
#include "lib/search/driver.h"
#include "testkit/searchers/locatable_collisions_plan.h"

int main() { return run_search<LocatableCollisionsPlan>(); }
