// How fast a run went, for the time a longer one would take on the same
// machines: from the times files beside its logs (slice_times.h) where a
// timed log has ended, else from the reports of `timer` at the end of its
// logs. The logs' own lines carry no times.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lib/log_report/merged_search.h"
#include "lib/log_report/slice_times.h"

enum class SpeedSource { none, times_files, timer_reports };

struct RunSpeed {
  SpeedSource source = SpeedSource::none;
  double keys_per_second = 0;
  uint64_t files = 0;  // the times files, or the timers' reports, it comes from
  bool sliced = false;
};

// `times` by index into the logs (read_slice_times).
RunSpeed log_run_speed(const std::vector<LogInput>& logs, const SearchSummary& summary,
                       const std::vector<SliceTimes>& times);

// "from the times files of 3 ended slices", "from the timer's report at the
// end of the log", ...; "" for none.
std::string speed_source_text(const RunSpeed& speed);

// What reaching `needed` keys takes from `done`: ", 1.9e+15 more: about 5 h
// 27 min at this run's speed (9.69e+10 keys per second, from ...)"; with no
// speed, the keys more and "(UNTIMED)"; ", more than the N of the whole
// enumeration" past `total` (0: not known).
std::string keys_to_go_text(uint64_t needed, uint64_t done, uint64_t total, const RunSpeed& speed,
                            const std::string& untimed);
