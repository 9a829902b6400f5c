// How fast the run behind a merge went: from the times files beside its
// record files (SEARCHER.slice-K-of-N.times, as beside the logs), over the
// keys the record files' marks cover.
#pragma once

#include "lib/log_report/run_speed.h"
#include "lib/pairs_merge/pairs_set.h"

RunSpeed pairs_run_speed(const PairsResult& result);
