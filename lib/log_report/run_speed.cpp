/*
 * Works out how many keys per second a search hashed and words what reaching a further goal would
 * take at that rate. log_run_speed sums keys and times over the logs and settles on one source,
 * times files before timer reports; keys_to_go_text divides the keys still to go by that rate and
 * has speed_source_text name the source.
 */
#include "lib/log_report/run_speed.h"

#include "lib/report_common/format.h"

RunSpeed log_run_speed(const std::vector<LogInput>& logs, const SearchSummary& summary,
                       const std::vector<SliceTimes>& times) {
  RunSpeed speed;
  speed.sliced = summary.sliced;
  EndedRate ended;
  uint64_t timer_keys = 0;
  double timer_seconds = 0;
  // `times` needs an entry for each log taken. Keys count towards the timer's rate only with their
  // seconds, so logs without a report do not inflate it.
  auto take = [&](uint64_t keys, size_t log) {
    add_ended(ended, keys, times[log]);
    if (logs[log].timer_seconds > 0) {
      timer_keys += keys;
      timer_seconds += logs[log].timer_seconds;
      ++speed.files;
    }
  };
  if (summary.sliced) {
    for (const SliceSummary& s : summary.slices) take(s.keys_hashed, s.log);
  } else {
    // merge_logs refuses two whole searches, so at most one log matches and the merged count is
    // its own.
    for (size_t i = 0; i < logs.size(); ++i)
      if (logs[i].kind == LogKind::whole_search) take(summary.keys_hashed, i);
  }
  if (ended.ended > 0) {
    speed.source = SpeedSource::times_files;
    speed.keys_per_second = keys_per_second(ended);
    speed.files = ended.ended;
  } else if (timer_seconds > 0) {
    // Each slice's own time, as if they ran one after another.
    speed.source = SpeedSource::timer_reports;
    // Two slices of 100 keys and 10 seconds each give 200 / 20 = 10 keys per second, even if they
    // ran side by side.
    speed.keys_per_second = static_cast<double>(timer_keys) / timer_seconds;
  } else {
    speed.files = 0;
  }
  return speed;
}

std::string speed_source_text(const RunSpeed& speed) {
  switch (speed.source) {
    case SpeedSource::none: break;
    case SpeedSource::times_files:
      if (!speed.sliced) return "from the search's times file";
      return speed.files == 1 ? "from the times file of 1 ended slice"
                              : "from the times files of " + count_of(speed.files, "ended slice", "ended slices");
    case SpeedSource::timer_reports:
      if (!speed.sliced) return "from the timer's report at the end of the log";
      return "from the timers' reports at the end of " + count_of(speed.files, "slice log", "slice logs") +
             ", one slice at a time";
  }
  return "";
}

std::string keys_to_go_text(uint64_t needed, uint64_t done, uint64_t total, const RunSpeed& speed,
                            const std::string& untimed) {
  if (total != 0 && needed > total) return ", more than the " + group_digits(total) + " of the whole enumeration";
  // Unsigned, so a goal already passed must give 0 and not wrap around.
  const uint64_t more = needed > done ? needed - done : 0;
  const std::string text = ", " + format_number(static_cast<double>(more), 3) + " more";
  if (speed.source == SpeedSource::none || !(speed.keys_per_second > 0)) return text + " (" + untimed + ")";
  return text + ": about " + format_duration(static_cast<double>(more) / speed.keys_per_second) +
         " at this run's speed (" + format_number(speed.keys_per_second, 3) + " keys per second, " +
         speed_source_text(speed) + ")";
}
