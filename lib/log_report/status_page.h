// The status page that --html writes: one self-contained HTML file (styles,
// plots and a little script inline, nothing fetched, all of it readable with
// script off) showing a search at a glance: the verdict so far (and with a
// report of collide_pairs, its verdict on the sampled pairs beside it), the
// report's summary, a bar of the slices' shares by state and a map of them,
// the speed and the time left, the plot, and the whole text report.
//
// For other tools: every cell of the map has data-first and data-last (slice
// numbers, inclusive) and data-state (its worst state); a cell of more than
// one slice also has data-complete, data-cut, data-missing and data-failed,
// how many of each it holds, and is filled from the bottom by its share
// complete. The verdict is the element with id="verdict", collide_pairs'
// the one with id="pairs-verdict", each with data-outcome.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lib/log_report/merged_search.h"
#include "lib/log_report/slice_times.h"
#include "lib/log_report/verdict.h"

// A slice's state, from the best to the worst: a cell of many slices takes
// its worst.
enum class SliceState { complete, missing, cut, failed };
inline constexpr int kSliceStateCount = 4;

// The map has at most this many cells: beyond it, neighbouring slices share one.
inline constexpr uint64_t kMaxMapCells = 10000;

struct MapCell {
  uint64_t first, last;  // slice numbers, inclusive
  uint64_t count[kSliceStateCount];
  SliceState worst;
  bool running;  // one slice whose times show a start and no end yet
};

// A slice with no log is missing; one that reached "all done" complete; one
// whose searcher could not allocate its table or start its workers failed,
// and so did one that hashed nothing and is not running; any other is cut.
SliceState slice_state(const SliceSummary& slice, const LogInput& log, const SliceTimes& times);

// Slices 0..N-1 in cells of one size, ceil(N / ceil(N / kMaxMapCells))
// of them (the last may hold fewer); empty for a whole search.
std::vector<MapCell> slice_map(const std::vector<LogInput>& logs, const SearchSummary& summary,
                               const std::vector<SliceTimes>& times);

// Speed and time left, from the slices' times alone (never from the clock:
// the same logs give the same page).
inline constexpr int kRateBins = 48;
inline constexpr size_t kRecentSlices = 20;  // completions that set the recent rate
struct SpeedFigures {
  uint64_t timed = 0;  // slice logs with times
  uint64_t ended = 0;  // of those, with an end
  uint64_t running = 0;  // cut short, started and not ended
  int64_t span_start = 0, span_end = 0;  // over the ended slices
  int64_t latest = 0;                    // the latest time of any
  uint64_t ended_keys = 0;
  uint64_t timed_completions = 0;
  double keys_per_second = 0;  // the ended slices' keys over their span
  double slices_per_hour = 0;  // completions over that span
  bool time_left_known = false;
  double recent_per_second = 0;  // completions per second, recently
  double seconds_left = 0;       // the slices not complete, at the recent rate
  std::vector<double> rate;      // keys per second in kRateBins equal parts of the span
};
SpeedFigures speed_figures(const std::vector<LogInput>& logs, const SearchSummary& summary,
                           const std::vector<SliceTimes>& times);

// UTC seconds since 1970 as "2026-12-24 21:05:09 UTC".
std::string format_utc(int64_t seconds);

struct StatusPage {
  std::string title;
  const std::vector<LogInput>* logs;
  const SearchSummary* summary;
  const Judgement* judgement;
  std::string report;  // the text report as printed
  std::string plot;    // the SVG plot as --svg writes it
  std::vector<SliceTimes> times;  // by index into the logs
  uint64_t unreadable_times = 0;
  std::string pairs_report;  // collide_pairs' report of the same search, as it printed it; empty for none
};
std::string render_status_page(const StatusPage& page);

// The first bytes of a file: those of a page that render_status_page wrote?
bool is_collide_report_status_page(std::string_view head);
