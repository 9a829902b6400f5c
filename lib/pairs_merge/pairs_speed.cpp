/*
 * Turns the times found beside the record files into one rate over the keys they cover; if no file
 * has an ended time, the result says only whether the search was sliced.
 */
#include "lib/pairs_merge/pairs_speed.h"

#include "lib/formats/sample_file_format.h"
#include "lib/log_report/slice_times.h"

RunSpeed pairs_run_speed(const PairsResult& result) {
  std::vector<std::string> paths;
  paths.reserve(result.files.size());
  for (const SampleFileSummary& f : result.files) paths.push_back(f.source);
  uint64_t unreadable = 0;
  const std::vector<SliceTimes> times = read_times_beside(paths, kPairsFileSuffix, unreadable);
  EndedRate ended;
  // Relies on times[i] belonging to files[i], so paths must keep the files' order.
  for (size_t i = 0; i < result.files.size(); ++i) add_ended(ended, result.files[i].coverage.keys_covered, times[i]);
  RunSpeed speed;
  speed.sliced = result.n > 1;
  if (ended.ended == 0) return speed;
  speed.source = SpeedSource::times_files;
  speed.keys_per_second = keys_per_second(ended);
  speed.files = ended.ended;
  return speed;
}
