// When each slice ran: the slice scripts keep beside each log
// SEARCHER.slice-K-of-N.log a file SEARCHER.slice-K-of-N.times of two lines,
//   start SECONDS
//   end SECONDS
// (UTC seconds since 1970), the first written as the slice starts and the
// second appended when its searcher ends, however it ends. A slice that runs
// has the first line only. A time before 2000 is a clock that was never set
// (0 among them), and one after 9999 no clock's: a file holding such a time
// is not taken, nor one whose end comes before its start.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lib/formats/slice_file_name.h"
#include "lib/log_report/merged_search.h"

struct SliceTimes {
  bool known = false;      // a times file that reads
  bool has_end = false;
  int64_t start = 0, end = 0;
};

// LOG with its ".log" replaced by ".times"; "" for a log of another name
// (standard input among them). With `suffix`, a file of that suffix beside
// the log (a slice's record file, ".pairs").
std::string times_path_for(const std::string& log_path, std::string_view suffix = kLogFileSuffix);

// The times a file may hold: 2000-01-01 00:00:00 to 9999-12-31 23:59:59 UTC.
inline constexpr int64_t kEarliestSliceTime = 946684800;
inline constexpr int64_t kLatestSliceTime = 253402300799;

// False for text that is not the format above (a time out of those bounds
// and the end before the start among it).
bool parse_slice_times(std::string_view text, SliceTimes& times);

// The times beside each log, by index into `logs`: unknown where there is no
// times file or it does not read. `unreadable` counts times files that exist
// but are not of the format.
std::vector<SliceTimes> read_slice_times(const std::vector<LogInput>& logs, uint64_t& unreadable);
// The times beside each path (".log" or `suffix` replaced by ".times"), as above.
std::vector<SliceTimes> read_times_beside(const std::vector<std::string>& paths, std::string_view suffix,
                                          uint64_t& unreadable);

// A run's keys per second from its times: the keys of the slices (or whole
// searches) whose times have an end, over the span from the first of their
// starts to the last of their ends (at least a second), which counts the
// slices that ran side by side.
struct EndedRate {
  uint64_t ended = 0;  // slices with an end
  uint64_t keys = 0;   // their keys
  int64_t span_start = 0, span_end = 0;
};
// Adds a slice's keys when its times have an end.
void add_ended(EndedRate& rate, uint64_t keys, const SliceTimes& times);
// 0 when none has ended.
double keys_per_second(const EndedRate& rate);
