// When each slice ran: the slice scripts keep beside each log
// SEARCHER.slice-K-of-N.log a file SEARCHER.slice-K-of-N.times of two lines,
//   start SECONDS
//   end SECONDS
// (UTC seconds since 1970), the first written as the slice starts and the
// second appended when its searcher ends, however it ends. A slice that runs
// has the first line only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lib/log_report/merged_search.h"

struct SliceTimes {
  bool known = false;      // a times file that reads
  bool has_end = false;
  int64_t start = 0, end = 0;
};

// LOG with its ".log" replaced by ".times"; "" for a log of another name
// (standard input among them).
std::string times_path_for(const std::string& log_path);

// False for text that is not the format above (the end before the start
// among it).
bool parse_slice_times(std::string_view text, SliceTimes& times);

// The times beside each log, by index into `logs`: unknown where there is no
// times file or it does not read. `unreadable` counts times files that exist
// but are not of the format.
std::vector<SliceTimes> read_slice_times(const std::vector<LogInput>& logs, uint64_t& unreadable);
