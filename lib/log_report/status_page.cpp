/*
 * Renders a merged search as a single HTML page: the verdict, a summary, a map of the slices,
 * speed and time left, the plot and the text report. Each slice that has a log is given one state
 * from that log and its times, and the map, the legend and the count of running slices go by that
 * state. The times are indexed like the logs, and a slice finds both through its `log` index. The
 * figures are computed in functions that write no markup, and the drawing functions then turn them
 * into HTML. The page is appended in order to one string, whose fixed opening is also what a later
 * check recognises it by.
 */
#include "lib/log_report/status_page.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "lib/cli/printable_text.h"
#include "lib/keys/key_position.h"
#include "lib/log_report/log_report_text.h"
#include "lib/log_report/svg_plot.h"
#include "lib/report_common/format.h"
#include "lib/report_common/sha256.h"
#include "lib/report_common/xml_escape.h"

namespace {

// Indexed by the value of SliceState, like the labels and colours below, so the three tables must
// follow the order of that enum. The names also end up in the page as the classes s-NAME and as
// data attributes, which the style sheet and the script rely on.
constexpr const char* kStateNames[kSliceStateCount] = {"complete", "missing", "cut", "failed"};
constexpr const char* kStateLabels[kSliceStateCount] = {"complete", "missing", "cut short", "failed to start"};
// Told apart by lightness as well as by hue (the Okabe-Ito blue and orange,
// a light grey, near black), so they stay apart for colour-blind readers and
// in grey; the legend names each.
constexpr const char* kStateColours[kSliceStateCount] = {"#0072b2", "#d9d9d9", "#e69f00", "#1a1a1a"};
// The map in the legend's order: the states a reader looks for first.
constexpr SliceState kLegendOrder[] = {SliceState::complete, SliceState::cut, SliceState::failed, SliceState::missing};

// Cells shrink as they grow in number, so that the map stays about a screen.
constexpr uint64_t kLargeCellsUpTo = 200, kMediumCellsUpTo = 2000;
// A cell of many slices is filled from the bottom by its share complete, in
// tenths: a cell with any slice complete shows at least one, a cell short of
// all of them at most nine.
constexpr int kShareSteps = 10;
// The bar of the slices' shares, in units of its width; a state that any
// slice is in takes at least kBarLeast of them, however few its slices.
constexpr int kBarUnits = 1000, kBarHeight = 14, kBarLeast = 8;
// In SVG units. With the margins below, 180 - 28 - 26 = 126 units of height are left for the bars;
// the peak's label stands in the top margin and the two times in the bottom one.
constexpr int kRateChartWidth = 640, kRateChartHeight = 180;
constexpr int kChartLeft = 8, kChartTop = 28, kChartBottom = 26;

constexpr int64_t kSecondsPerDay = 86400;

int index_of(SliceState s) { return static_cast<int>(s); }

// Starts with a space, so it can follow another attribute directly. Only the value is escaped; the
// name goes out as given.
std::string attribute(const char* name, const std::string& value) {
  return std::string(" ") + name + "=\"" + xml_escape(value) + "\"";
}

// A share above zero but below 0.1 keeps two significant digits: 3 of 10,000 reads "0.03 %", where
// one decimal would show "0.0 %". A whole of zero counts as no share instead of being divided by.
std::string percent_of(uint64_t part, uint64_t whole) {
  const double value = whole == 0 ? 0.0 : 100.0 * static_cast<double>(part) / static_cast<double>(whole);
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, value > 0 && value < 0.1 ? "%.2g %%" : "%.1f %%", value);
  return buffer;
}

// Three significant digits, without the exponent that %g gives from 1,000 on.
std::string format_rate(double value) {
  // From 100 on, a whole number already has three digits or more, so nothing is lost by dropping
  // the fraction.
  if (value >= 100.0) return group_digits(static_cast<uint64_t>(std::llround(value)));
  return format_number(value, 3);
}

// Computes the range from the slice's number, because it is used for a slice without a log, which
// has no recorded first and last key.
std::string keys_of(uint64_t k, const SearchSummary& summary) {
  const SliceRange r = slice_range(k, summary.slice_count, summary.total);
  return "keys " + group_digits(r.first) + " to " + group_digits(r.last);
}

std::string present_slice_tip(const SliceSummary& s, const LogInput& log, const SliceTimes& t, SliceState state) {
  // A started slice without an end is called running only while its state is cut. The tip then
  // gives its start time in place of "cut short", and still adds how many keys it has reached.
  const bool running = state == SliceState::cut && t.known && !t.has_end;
  std::string tip = "slice " + std::to_string(s.k) + ", keys " + group_digits(s.first) + " to " + group_digits(s.last) +
                    ": " + (running ? "running since " + format_utc(t.start) + "," : kStateLabels[index_of(state)]);
  const uint64_t count = s.last - s.first + 1;
  if (state == SliceState::cut)
    tip += " at " + group_digits(s.keys_hashed) + " of " + group_digits(count) + " keys (" +
           percent_of(s.keys_hashed, count) + ")";
  // Names the first cause that applies. With neither failure in the log, the state can only have
  // come from a slice that hashed nothing and is not running.
  if (state == SliceState::failed)
    tip += log.malloc_failures > 0    ? " (could not allocate its table)"
           : log.thread_failures > 0 ? " (could not start its worker threads)"
                                            : " (hashed nothing)";
  if (t.known && t.has_end) tip += "; ran " + format_duration(static_cast<double>(t.end - t.start));
  return tip;
}

std::string cell_tip(const MapCell& cell, const std::vector<LogInput>& logs, const SearchSummary& summary,
                     const std::vector<SliceTimes>& times, const SliceSummary* only) {
  // A cell of one slice without a summary is a slice that has no log. With a summary, the cell's
  // worst state is that slice's own state, so it can be passed on as such.
  if (cell.first == cell.last) {
    if (only == nullptr) return "slice " + std::to_string(cell.first) + ", " + keys_of(cell.first, summary) + ": missing (no log)";
    return present_slice_tip(*only, logs[only->log], times[only->log], cell.worst);
  }
  // A cell of several slices lists its counts and leaves out states that no slice is in, as in
  // "slices 0-4: 3 complete, 2 missing".
  std::string tip = "slices " + std::to_string(cell.first) + "-" + std::to_string(cell.last) + ":";
  bool first = true;
  for (SliceState s : kLegendOrder) {
    if (cell.count[index_of(s)] == 0) continue;
    tip += std::string(first ? " " : ", ") + group_digits(cell.count[index_of(s)]) + " " + kStateLabels[index_of(s)];
    first = false;
  }
  return tip;
}

// The share complete of a cell of many slices that is not all complete, in
// kShareSteps (0 for none complete).
int share_step(const MapCell& cell) {
  const uint64_t complete = cell.count[index_of(SliceState::complete)], size = cell.last - cell.first + 1;
  // A cell that is all complete already has the colour of that state and needs no fill. Otherwise
  // 1 of 50 divides to 0 tenths and is raised to 1, while 49 of 50 gives 9.
  if (complete == 0 || complete == size) return 0;
  return static_cast<int>(std::clamp<uint64_t>(complete * kShareSteps / size, 1, kShareSteps - 1));
}

// The slices' shares by state as one bar, in the legend's order, each state
// that holds a slice wide enough to be seen; the widest pays for the others.
std::string share_bar(const uint64_t totals[kSliceStateCount], uint64_t slices) {
  int width[kSliceStateCount] = {};
  int widest = 0, sum = 0;
  for (int s = 0; s < kSliceStateCount; ++s) {
    if (totals[s] == 0) continue;
    // The number of slices must not be zero here; add_map calls this only when the map has cells,
    // which needs at least one slice.
    width[s] = std::max(kBarLeast, static_cast<int>(std::llround(static_cast<double>(totals[s]) * kBarUnits /
                                                                 static_cast<double>(slices))));
    sum += width[s];
    if (width[s] > width[widest]) widest = s;
  }
  // Rounding and the least widths can move the sum off 1000, and the widest state takes the
  // difference either way. With 9,990 of 10,000 complete and 10 missing, the widths 999 and 8 add
  // up to 1007, so the first becomes 992. The widest of four states has about 250 units or more,
  // enough to pay for three least widths of 8.
  width[widest] -= sum - kBarUnits;
  // Without its aspect ratio kept, the bar stretches to the full width of the page while the style
  // sheet holds its height at 14 pixels.
  std::string out = "<svg id=\"progress\" viewBox=\"0 0 " + std::to_string(kBarUnits) + " " +
                    std::to_string(kBarHeight) + "\" preserveAspectRatio=\"none\" role=\"img\" aria-label=\"" +
                    group_digits(totals[index_of(SliceState::complete)]) + " of " + group_digits(slices) +
                    " slices complete\">";
  int x = 0;
  for (SliceState s : kLegendOrder) {
    const int i = index_of(s);
    if (width[i] <= 0) continue;
    out += "<rect x=\"" + std::to_string(x) + "\" width=\"" + std::to_string(width[i]) + "\" height=\"" +
           std::to_string(kBarHeight) + "\" fill=\"" + kStateColours[i] + "\" data-share=\"" + kStateNames[i] +
           "\"/>";
    x += width[i];
  }
  return out + "</svg>\n";
}

void add_map(std::string& out, const StatusPage& page) {
  const SearchSummary& summary = *page.summary;
  // The legend, the bar and the progress text take their totals from the same cells that are
  // drawn, so they cannot disagree with the map.
  const std::vector<MapCell> cells = slice_map(*page.logs, summary, page.times);
  uint64_t totals[kSliceStateCount] = {};
  for (const MapCell& c : cells)
    for (int s = 0; s < kSliceStateCount; ++s) totals[s] += c.count[s];
  // Every cell but the last holds the same number of slices, so the first cell tells the size. The
  // test for no cells must come first, as front() needs an element.
  const uint64_t per_cell = cells.empty() ? 1 : cells.front().last - cells.front().first + 1;
  out += "<section id=\"slices\"><h2>Slices</h2>\n<ul class=\"legend\">\n";
  uint64_t running = 0;
  // Counted from the slices themselves, because a cell records only whether any of its slices is
  // running, not how many. These slices are also part of the cut total, hence "of them" in the
  // legend.
  for (const SliceSummary& s : summary.slices) {
    const SliceTimes& t = page.times[s.log];
    if (t.known && !t.has_end && slice_state(s, (*page.logs)[s.log], t) == SliceState::cut) ++running;
  }
  for (SliceState s : kLegendOrder) {
    out += "<li><span class=\"swatch s-" + std::string(kStateNames[index_of(s)]) + "\"></span>" +
           kStateLabels[index_of(s)] + ": <b data-total=\"" + kStateNames[index_of(s)] + "\">" +
           group_digits(totals[index_of(s)]) + "</b>";
    if (s == SliceState::cut && running > 0) out += " (" + group_digits(running) + " of them running)";
    out += "</li>\n";
  }
  out += "</ul>\n";
  if (!cells.empty()) {
    const uint64_t complete = totals[index_of(SliceState::complete)];
    out += share_bar(totals, summary.slice_count);
    out += "<p id=\"progress-text\" class=\"note\">" + group_digits(complete) + " of " +
           group_digits(summary.slice_count) + " slices complete (" + format_percent(complete, summary.slice_count) +
           ")" + (running > 0 ? ", " + group_digits(running) + " running" : std::string()) + "</p>\n";
  }
  out += "<p class=\"note\">" + group_digits(summary.slice_count) + " slices";
  if (per_cell > 1)
    out += ", " + group_digits(per_cell) + " to a cell (" + group_digits(cells.size()) +
           " cells), each coloured by the worst state it holds and filled from the bottom by its share complete";
  out += ". Point at a cell, or tap it, for its slices.</p>\n";
  // Chosen by the number of cells, not of slices: 200 cells are still large, 201 are medium and
  // 2,001 are small.
  const char* size = cells.size() <= kLargeCellsUpTo ? "large" : cells.size() <= kMediumCellsUpTo ? "medium" : "small";
  out += "<div id=\"map\" class=\"map map-" + std::string(size) + "\">";
  size_t next = 0;  // into summary.slices, which are by slice number
  for (const MapCell& c : cells) {
    const SliceSummary* only = nullptr;
    // Cells and slices both ascend, so one index passes over each slice once for the whole map. In
    // a cell of one slice, `only` ends at that slice's summary, or stays null when it has no log;
    // in larger cells it is not used.
    while (next < summary.slices.size() && summary.slices[next].k <= c.last) {
      if (summary.slices[next].k >= c.first) only = &summary.slices[next];
      ++next;
    }
    const std::string state = kStateNames[index_of(c.worst)];
    const int share = share_step(c);
    // The s- class gives the colour of the worst state, and a q class, present only for a share of
    // 1 to 9 tenths, draws the complete part over it.
    out += "<span class=\"s-" + state + (share > 0 ? " q" + std::to_string(share) : std::string()) + "\" data-first=\"" +
           std::to_string(c.first) + "\" data-last=\"" +
           std::to_string(c.last) + "\" data-state=\"" + state + "\"";
    if (c.first != c.last)
      for (int s = 0; s < kSliceStateCount; ++s)
        out += std::string(" data-") + kStateNames[s] + "=\"" + std::to_string(c.count[s]) + "\"";
    if (c.running) out += " data-running=\"1\"";
    // The title serves twice: the browser shows it on hover, and the page's script copies it below
    // the map when the cell is tapped.
    out += attribute("title", cell_tip(c, *page.logs, summary, page.times, c.first == c.last ? only : nullptr)) +
           "></span>";
  }
  out += "</div>\n<p id=\"cell-info\" class=\"note\" aria-live=\"polite\"></p>\n</section>\n";
}

std::string rate_chart(const SpeedFigures& f) {
  // The floor of 1 keeps a run that hashed nothing from dividing by zero. `rate` must not be
  // empty: speed_figures fills it as soon as one slice has ended, and add_speed draws the chart
  // only then.
  const double top = std::max(1.0, *std::max_element(f.rate.begin(), f.rate.end()));
  const int plot_height = kRateChartHeight - kChartTop - kChartBottom;
  const double bar = static_cast<double>(kRateChartWidth - 2 * kChartLeft) / static_cast<double>(f.rate.size());
  std::string out = "<svg class=\"chart\" viewBox=\"0 0 " + std::to_string(kRateChartWidth) + " " +
                    std::to_string(kRateChartHeight) + "\" role=\"img\" aria-label=\"keys per second over the run\">";
  out += "<title>keys per second over the run</title>";
  out += "<rect width=\"100%\" height=\"100%\" fill=\"#fff\"/>";
  char buffer[160];
  for (size_t i = 0; i < f.rate.size(); ++i) {
    // SVG's y grows downwards, so a bar starts at the base line less its height. At half the peak,
    // the height is 63 of the 126 units and y is 28 + 126 - 63 = 91.
    const double h = f.rate[i] / top * plot_height;
    std::snprintf(buffer, sizeof buffer, "<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"#0072b2\"/>",
                  kChartLeft + bar * static_cast<double>(i), kChartTop + plot_height - h, std::max(bar - 1.0, 0.5), h);
    out += buffer;
  }
  std::snprintf(buffer, sizeof buffer, "<line x1=\"%d\" y1=\"%d\" x2=\"%d\" y2=\"%d\" stroke=\"#444\"/>", kChartLeft,
                kChartTop + plot_height, kRateChartWidth - kChartLeft, kChartTop + plot_height);
  out += buffer;
  out += "<text x=\"" + std::to_string(kChartLeft) + "\" y=\"18\" font-size=\"14\" fill=\"#222\">peak " +
         group_digits(static_cast<uint64_t>(std::llround(top))) + " keys/s</text>";
  const std::string y = std::to_string(kRateChartHeight - 8);
  out += "<text x=\"" + std::to_string(kChartLeft) + "\" y=\"" + y + "\" font-size=\"13\" fill=\"#222\">" +
         format_utc(f.span_start) + "</text>";
  out += "<text x=\"" + std::to_string(kRateChartWidth - kChartLeft) + "\" y=\"" + y +
         "\" font-size=\"13\" fill=\"#222\" text-anchor=\"end\">" + format_utc(f.span_end) + "</text>";
  return out + "</svg>\n";
}

void add_speed(std::string& out, const StatusPage& page) {
  const SearchSummary& summary = *page.summary;
  const SpeedFigures f = speed_figures(*page.logs, summary, page.times);
  // The number of slices that have a log, not of all slices: a missing slice has no place for
  // times beside it and should not make the timed share look smaller.
  const uint64_t logs = summary.slices.size();
  out += "<section id=\"speed\"><h2>Speed and time left</h2>\n";
  if (f.timed == 0) {
    out += "<p id=\"speed-unknown\">No start and end times beside the slice logs (SEARCHER.slice-K-of-N.times, "
           "which run-slices.sh and the Slurm scripts write): speed and time left are not known.</p>\n";
  } else {
    if (f.timed < logs)
      out += "<p class=\"note\">Times are beside " + group_digits(f.timed) + " of " + group_digits(logs) +
             " slice logs; the figures are over those alone.</p>\n";
    out += "<dl class=\"fields\">\n";
    if (f.ended == 0) {
      out += "<dt>speed</dt><dd>not known yet: no timed slice has ended</dd>\n";
    } else {
      out += "<dt>keys per second</dt><dd id=\"keys-per-second\">" +
             group_digits(static_cast<uint64_t>(std::llround(f.keys_per_second))) + " (" +
             group_digits(f.ended_keys) + " keys of " + group_digits(f.ended) + " ended slices in " +
             format_duration(static_cast<double>(f.span_end - f.span_start)) + ")</dd>\n";
      out += "<dt>slices per hour</dt><dd id=\"slices-per-hour\">" + format_rate(f.slices_per_hour) + "</dd>\n";
    }
    if (f.running > 0) out += "<dt>running</dt><dd>" + group_digits(f.running) + (f.running == 1 ? " slice" : " slices") + "</dd>\n";
    out += "<dt>time left</dt><dd id=\"time-left\">";
    // Counts complete slices with or without times, since what is left to do does not depend on
    // whether a finished slice was timed.
    const uint64_t complete = static_cast<uint64_t>(std::count_if(
        summary.slices.begin(), summary.slices.end(), [](const SliceSummary& s) { return s.complete; }));
    // The order of the cases matters. A finished search also has a known time left, of zero, so it
    // must be caught first. The case with no running slice comes before the one that prints a
    // finishing date, and the last is reached when there was no timed completion to take a rate
    // from.
    if (complete == summary.slice_count)
      out += "none: every slice is complete";
    else if (f.time_left_known && f.running == 0)
      // Stopped, or waiting for a cluster to start its slices: no date.
      out += "no slice is running now; the " + group_digits(summary.slice_count - complete) +
             " slices not complete would take about " + format_duration(f.seconds_left) + " at the recent rate of " +
             format_rate(f.recent_per_second * 3600.0) + " an hour";
    else if (f.time_left_known)
      out += "about " + format_duration(f.seconds_left) + " for " + group_digits(summary.slice_count - complete) +
             " slices at the recent rate of " + format_rate(f.recent_per_second * 3600.0) +
             " an hour: done about " + format_utc(f.latest + static_cast<int64_t>(std::llround(f.seconds_left)));
    else
      out += "not known: no timed slice has completed yet";
    // The latest start or end found in the times files. The finishing date above is counted from
    // it and not from the current clock, so the same logs and times give the same text whenever
    // the page is rendered.
    out += "</dd>\n<dt>times up to</dt><dd>" + format_utc(f.latest) + "</dd>\n</dl>\n";
    if (f.ended > 0) out += rate_chart(f);
  }
  if (page.unreadable_times > 0)
    out += "<p class=\"note\">" + group_digits(page.unreadable_times) +
           (page.unreadable_times == 1 ? " times file is" : " times files are") +
           " not of the format (start SECONDS, end SECONDS: UTC times from 2000 to 9999, the end not before the "
           "start) and left out.</p>\n";
  out += "</section>\n";
}

// The plot without its XML declaration: inline SVG is part of the HTML.
std::string inline_svg(const std::string& svg) {
  // Drops whatever stands before the first "<svg"; text without one goes into the page unchanged.
  const size_t start = svg.find("<svg");
  return start == std::string::npos ? svg : svg.substr(start);
}

// The selectors must match what the code writes: s- with kStateNames, map- with the three cell
// sizes, v- with the outcome names, and the ids of the sections. The four s- colours repeat
// kStateColours, which the bar uses directly, so a colour has to be changed in both places.
constexpr const char* kStyle = R"(
:root{color-scheme:light}
body{margin:0;background:#fff;color:#1a1a1a;font:16px/1.45 "DejaVu Sans",Arial,sans-serif}
main{max-width:1180px;margin:0 auto;padding:12px 16px 32px}
h1{font-size:1.5em;margin:0.2em 0;overflow-wrap:anywhere}
h2{font-size:1.15em;margin:1.2em 0 0.4em;border-bottom:1px solid #ccc}
.sub,.note{color:#444;font-size:0.92em;margin:0.3em 0}
#verdict{font-size:1.1em;font-weight:bold;padding:8px 12px;border-left:6px solid;margin:10px 0;overflow-wrap:anywhere}
#verdict.v-like-ideal{border-color:#0072b2;background:#eef6fb}
#verdict.v-excess{border-color:#d55e00;background:#fdf0e8}
#verdict.v-no-verdict{border-color:#666;background:#f2f2f2}
dl.fields{display:grid;grid-template-columns:max-content 1fr;gap:2px 14px;margin:0.4em 0}
dl.fields dt{font-weight:bold}dl.fields dd{margin:0;overflow-wrap:anywhere}
.legend{list-style:none;padding:0;margin:0.3em 0;display:flex;flex-wrap:wrap;gap:4px 18px}
.swatch{display:inline-block;width:14px;height:14px;margin-right:6px;vertical-align:-2px;border:1px solid #777}
.map{display:flex;flex-wrap:wrap;gap:1px;margin:6px 0}
.map span{display:block;box-sizing:border-box}
.map-large span{width:22px;height:22px}.map-medium span{width:11px;height:11px}.map-small span{width:6px;height:6px}
.map span:hover,.map span.picked{outline:2px solid #000;outline-offset:0}
.s-complete{background-color:#0072b2}.s-missing{background-color:#d9d9d9}.s-cut{background-color:#e69f00}.s-failed{background-color:#1a1a1a}
#progress{display:block;width:100%;height:14px;margin:6px 0 2px;border:1px solid #777;box-sizing:border-box}
#pairs-verdict{font-size:1.05em;font-weight:bold;padding:6px 12px;border-left:6px solid;margin:-4px 0 10px;overflow-wrap:anywhere}
#pairs-verdict.v-like-ideal{border-color:#0072b2;background:#eef6fb}
#pairs-verdict.v-excess{border-color:#d55e00;background:#fdf0e8}
#pairs-verdict.v-no-verdict{border-color:#666;background:#f2f2f2}
.which{font-weight:normal;color:#444}
svg{display:block;max-width:100%;height:auto}
.chart{width:640px;margin:6px 0;border:1px solid #ccc}
#plot svg{width:820px}
pre{white-space:pre-wrap;overflow-wrap:anywhere;font-size:0.85em;background:#f7f7f7;padding:8px;border:1px solid #ddd}
@media (max-width:600px){body{font-size:15px}main{padding:8px}dl.fields{grid-template-columns:1fr}dl.fields dd{margin-bottom:4px}}
)";

// A cell's share complete, drawn over its state's colour from the bottom.
std::string share_styles() {
  std::string style;
  for (int step = 1; step < kShareSteps; ++step) {
    const std::string percent = std::to_string(step * 100 / kShareSteps) + "%";
    // Both colour stops lie at the same percentage, which gives a hard edge instead of a blend.
    // Step 3 fills the lowest 30% in the colour of complete, and the transparent rest lets the
    // cell's background colour show through.
    style += ".map .q" + std::to_string(step) + "{background-image:linear-gradient(to top," +
             kStateColours[index_of(SliceState::complete)] + " " + percent + ",transparent " + percent + ")}\n";
  }
  return style;
}

// Taps show a cell's slices below the map; without script the title shows on hover.
constexpr const char* kScript = R"(
(function(){var m=document.getElementById('map'),i=document.getElementById('cell-info'),p=null;
if(!m||!i)return;m.addEventListener('click',function(e){var c=e.target;if(!c.dataset||!c.dataset.state)return;
if(p)p.classList.remove('picked');p=c;c.classList.add('picked');i.textContent=c.title;});})();
)";

}  // namespace

// The order of the tests decides. Complete wins over everything, and a logged failure to allocate
// or to start a thread comes next, even if some keys were hashed. A slice with no keys is failed
// unless its times show a start without an end: then it may only just have begun, and counts as
// cut.
SliceState slice_state(const SliceSummary& slice, const LogInput& log, const SliceTimes& times) {
  if (slice.complete) return SliceState::complete;
  if (log.malloc_failures > 0 || log.thread_failures > 0) return SliceState::failed;
  const bool running = times.known && !times.has_end;
  if (slice.keys_hashed == 0 && !running) return SliceState::failed;
  return SliceState::cut;
}

std::vector<MapCell> slice_map(const std::vector<LogInput>& logs, const SearchSummary& summary,
                               const std::vector<SliceTimes>& times) {
  std::vector<MapCell> cells;
  if (!summary.sliced || summary.slice_count == 0) return cells;
  const uint64_t n = summary.slice_count;
  // Rounded up, so that there are never more than kMaxMapCells cells. If that limit were 100, 250
  // slices would go 3 to a cell and fill 84 cells, the last of them with a single slice.
  const uint64_t per_cell = (n + kMaxMapCells - 1) / kMaxMapCells;
  size_t next = 0;
  for (uint64_t first = 0; first < n; first += per_cell) {
    // Slice numbers run from 0 to n - 1, and the last cell is trimmed to end there.
    MapCell cell{first, std::min(n - 1, first + per_cell - 1), {}, SliceState::complete, false};
    uint64_t present = 0;
    for (; next < summary.slices.size() && summary.slices[next].k <= cell.last; ++next) {
      const SliceSummary& s = summary.slices[next];
      const SliceTimes& t = times[s.log];
      const SliceState state = slice_state(s, logs[s.log], t);
      ++cell.count[index_of(state)];
      if (state == SliceState::cut && t.known && !t.has_end) cell.running = true;
      ++present;
    }
    // Slices without a log are found by subtraction. This needs the summaries in ascending order
    // with each slice number once; a duplicate could make `present` exceed the size of the cell
    // and wrap the unsigned result.
    cell.count[index_of(SliceState::missing)] += cell.last - cell.first + 1 - present;
    // The enum's values double as the order of badness, so the search goes from the highest down:
    // a cell with four complete slices and one cut is shown as cut.
    for (int s = kSliceStateCount - 1; s >= 0; --s)
      if (cell.count[s] > 0) {
        cell.worst = static_cast<SliceState>(s);
        break;
      }
    cells.push_back(cell);
  }
  return cells;
}

SpeedFigures speed_figures(const std::vector<LogInput>& logs, const SearchSummary& summary,
                           const std::vector<SliceTimes>& times) {
  SpeedFigures f;
  std::vector<int64_t> completion_ends;
  EndedRate ended;
  for (const SliceSummary& s : summary.slices) {
    const SliceTimes& t = times[s.log];
    if (!t.known) continue;
    ++f.timed;
    f.latest = std::max(f.latest, t.has_end ? t.end : t.start);
    if (!t.has_end) {
      // A complete or failed slice may also lack an end in its times; it counts as timed but not
      // as running.
      if (slice_state(s, logs[s.log], t) == SliceState::cut) ++f.running;
      continue;
    }
    // Every slice with an end adds its keys to the rate, even one that was cut short, as the
    // hashing took place. Only complete slices count as completions, from which slices per hour
    // and the time left are derived.
    add_ended(ended, s.keys_hashed, t);
    if (s.complete) completion_ends.push_back(t.end);
  }
  f.ended = ended.ended;
  f.ended_keys = ended.keys;
  f.span_start = ended.span_start;
  f.span_end = ended.span_end;
  f.timed_completions = completion_ends.size();
  // With no end there is no span to divide by, so the rates and the chart's bins stay unset;
  // callers test `ended` first.
  if (f.ended == 0) return f;
  const double span = std::max<double>(1.0, static_cast<double>(f.span_end - f.span_start));
  f.keys_per_second = keys_per_second(ended);
  f.slices_per_hour = static_cast<double>(completion_ends.size()) / span * 3600.0;
  // Each ended slice's keys spread evenly over its own time: the parts of
  // the span add up the slices running in them. O(slices x parts it spans).
  f.rate.assign(kRateBins, 0.0);
  const double part = span / kRateBins;
  for (const SliceSummary& s : summary.slices) {
    const SliceTimes& t = times[s.log];
    if (!t.known || !t.has_end) continue;
    // Seconds from the start of the span. The end is put at least a second after the start, so
    // that a slice which began and ended within the same second does not divide by zero.
    const double a = static_cast<double>(t.start - f.span_start), b = std::max(a + 1.0, static_cast<double>(t.end - f.span_start));
    const double per_second = static_cast<double>(s.keys_hashed) / (b - a);
    for (int i = std::max(0, static_cast<int>(a / part)); i < kRateBins && i * part < b; ++i) {
      // The overlap is the time the slice spent in this part. With parts of 10 seconds, a slice of
      // 2,000 keys from second 5 to 25 runs at 100 keys a second and adds 50, 100 and 50 to three
      // parts, which times 10 seconds is 2,000 keys again.
      const double overlap = std::min(b, (i + 1) * part) - std::max(a, i * part);
      if (overlap > 0) f.rate[static_cast<size_t>(i)] += per_second * overlap / part;
    }
  }
  // The recent rate: the spacing of the last completions, which counts the
  // slices that run side by side; a single completion gives its own pace.
  if (!completion_ends.empty()) {
    std::sort(completion_ends.begin(), completion_ends.end());
    const size_t recent = std::min(kRecentSlices, completion_ends.size());
    // The ends are sorted, so these are the oldest and the newest of the last `recent`
    // completions.
    const int64_t from = completion_ends[completion_ends.size() - recent], to = completion_ends.back();
    if (recent >= 2 && to > from) {
      // A row of completions has one gap fewer than it has members: five of them between seconds
      // 1000 and 1400 make 4 gaps in 400 seconds, or 0.01 a second.
      f.recent_per_second = static_cast<double>(recent - 1) / static_cast<double>(to - from);
    } else {
      // Slices that all ended within one second, or one alone: their count
      // over the time since the earliest of them started.
      int64_t started = to;
      // Looks only at completions that belong to the recent group, by their end. One slice alone
      // that ran from 1000 to 1100 gives 1 / 100 = 0.01 a second.
      for (const SliceSummary& s : summary.slices) {
        const SliceTimes& t = times[s.log];
        if (s.complete && t.known && t.has_end && t.end >= from) started = std::min(started, t.start);
      }
      f.recent_per_second = static_cast<double>(recent) / std::max<double>(1.0, static_cast<double>(to - started));
    }
    // All complete slices are taken off the work left, timed or not. The rate is above zero here,
    // as at least one completion went into it. With 100 slices, 40 complete and 0.01 a second, 60
    // / 0.01 gives 6,000 seconds.
    uint64_t complete = 0;
    for (const SliceSummary& s : summary.slices) complete += s.complete ? 1 : 0;
    f.time_left_known = true;
    f.seconds_left = static_cast<double>(summary.slice_count - complete) / f.recent_per_second;
  }
  return f;
}

std::string format_utc(int64_t seconds) {
  // Days to a civil date in the proleptic Gregorian calendar (eras of
  // 400 years from 0000-03-01), so that both builds print the same without
  // the C library's time zone handling.
  const int64_t days = seconds >= 0 ? seconds / kSecondsPerDay : (seconds - kSecondsPerDay + 1) / kSecondsPerDay;
  // The day was rounded down, not towards zero, so this stays within 0 to 86399 before 1970 too:
  // -1 second is day -1 and second 86399, or 23:59:59.
  const int64_t of_day = seconds - days * kSecondsPerDay;
  // Moves day 0 from 1970-01-01 to 0000-03-01. An era of 400 years always has 146,097 days, so the
  // steps below work on a day within one era.
  const int64_t z = days + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // Takes out the leap days before dividing by 365, which gives a year of the era from 0 to 399.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months are counted from March as 0, so a leap day is the last day of its year and shifts no
  // other month. Five months from March have 153 days, which the formula spreads over them.
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const int64_t month = mp < 10 ? mp + 3 : mp - 9;
  // January and February belong to the year that began the March before, so the civil year is one
  // more. For 951782400, `doe` is 146096, `yoe` 399, `doy` 365 and `mp` 11, which gives
  // 2000-02-29.
  const int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  char buffer[128];
  std::snprintf(buffer, sizeof buffer, "%04lld-%02lld-%02lld %02lld:%02lld:%02lld UTC", static_cast<long long>(year),
                static_cast<long long>(month), static_cast<long long>(day), static_cast<long long>(of_day / 3600),
                static_cast<long long>(of_day % 3600 / 60), static_cast<long long>(of_day % 60));
  return buffer;
}

namespace {

// The fixed first bytes of every page, by which a page of ours is known
// (an earlier build's too, whose policy allowed any inline script).
// Nothing may be fetched: the page is one file, opened from a disk.
constexpr std::string_view kPageOpening =
    "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
    "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; ";

// The policy's rest: the inline styles, the one script by its digest, the
// plots' images.
std::string policy_rest() {
  // The browser runs an inline script only if the digest of its exact text is in the policy. The
  // page must therefore hold kScript byte for byte between its script tags, with no space or line
  // break added.
  const Sha256Digest digest = sha256(kScript);
  return "style-src 'unsafe-inline'; script-src 'sha256-" + base64(digest.data(), digest.size()) +
         "'; img-src data:; form-action 'none'; base-uri 'none'\">\n";
}

// collide_pairs' verdict, from its report, beside the table's.
std::string pairs_verdict(const std::string& report) {
  // Works from the report's text alone. The outcome read from the verdict sets the class and so
  // the colour; a report without a verdict line gets a sentence saying so.
  const std::string verdict = field_of_report(report, "verdict");
  const char* outcome = outcome_name(outcome_of_verdict_text(verdict));
  return "<p id=\"pairs-verdict\" class=\"v-" + std::string(outcome) + "\" data-outcome=\"" + outcome +
         "\"><span class=\"which\">The sampled pairs (collide_pairs): </span>" +
         xml_escape(verdict.empty() ? "no verdict line in collide_pairs' report" : verdict) + "</p>\n";
}

}  // namespace

// `head` must hold at least the whole opening, since a shorter piece does not match. Changing the
// opening means that pages written before are no longer recognised.
bool is_collide_report_status_page(std::string_view head) { return head.starts_with(kPageOpening); }

std::string render_status_page(const StatusPage& page) {
  const SearchSummary& summary = *page.summary;
  const Outcome outcome = outcome_of(summary, *page.judgement);
  // The opening stops in the middle of the policy's attribute, and policy_rest closes it, so
  // nothing may be put between the two.
  std::string out(kPageOpening);
  out += policy_rest();
  out += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  out += "<title>" + xml_escape(page.title) + ": search status</title>\n<style>" + kStyle + share_styles() +
         "</style>\n</head>\n<body>\n<main>\n";
  out += "<h1>" + xml_escape(page.title) + "</h1>\n<p class=\"sub\">";
  if (summary.plugin)
    out += "the plug-in hash <b id=\"hash\">" + xml_escape(summary.plugin->name) + "</b> of the library " +
           xml_escape(printable_text(summary.plugin->path)) + " (XXH3-128 of the file " +
           xml_escape(summary.plugin->digest) + "), ";
  if (summary.sliced)
    out += "searcher <b id=\"searcher\">" + xml_escape(summary.searcher) + "</b>, cut into " +
           group_digits(summary.slice_count) + " slices";
  else
    out += "the log of a whole search";
  if (summary.has_family)
    out += ", of the <b id=\"family\" data-key-bytes=\"" + std::to_string(summary.family.key_bytes) +
           "\" data-max-bits=\"" + std::to_string(summary.family.max_bits) + "\">" +
           xml_escape(family_text(summary.family)) + "</b>";
  const bool pairs = !page.pairs_report.empty();
  out += "</p>\n<p id=\"verdict\" class=\"v-" + std::string(outcome_name(outcome)) + "\" data-outcome=\"" +
         outcome_name(outcome) + "\">" +
         (pairs ? "<span class=\"which\">The table (collide_report): </span>" : std::string()) +
         xml_escape(verdict_text(*page.logs, summary, *page.judgement)) + "</p>\n";
  // Without a verdict the bound is left out.
  if (outcome != Outcome::no_verdict)
    out += "<p id=\"bound\"><b>" + xml_escape(bound_label(*page.judgement)) + "</b> " +
           xml_escape(bound_text(*page.judgement)) + "</p>\n";
  if (pairs) out += pairs_verdict(page.pairs_report);
  out += "<section id=\"summary\"><h2>Summary</h2>\n<dl class=\"fields\">\n";
  // The verdict already stands at the top of the page, so it is skipped among the fields.
  for (const auto& [label, value] : log_report_fields(*page.logs, summary, *page.judgement))
    if (label != "verdict") out += "<dt>" + xml_escape(label) + "</dt><dd>" + xml_escape(value) + "</dd>\n";
  out += "</dl>\n</section>\n";
  // The log of a whole search has no slices, so both sections are left out.
  if (summary.sliced) {
    add_map(out, page);
    add_speed(out, page);
  }
  // The plot goes in as markup, unescaped, because it has to be drawn; the two reports are
  // escaped, as they are plain text.
  out += "<section id=\"plot\"><h2>Collisions against keys hashed</h2>\n" + inline_svg(page.plot) + "</section>\n";
  if (pairs) {
    out += "<section id=\"pairs\"><h2>The sampled pairs (collide_pairs' report)</h2>\n<pre>";
    append_xml_escaped(out, page.pairs_report);
    out += "</pre>\n</section>\n";
  }
  // The report of a million cut-short slices is hundreds of megabytes: escaped
  // into the page in place, in one allocation.
  const std::string end = "</pre>\n</section>\n</main>\n<script>" + std::string(kScript) + "</script>\n</body>\n</html>\n";
  out += "<section id=\"report\"><h2>The text report</h2>\n<pre>";
  // An eighth on top of the report leaves room for characters that grow when escaped, as "<"
  // becomes "&lt;". If they need more, the string still grows by itself, at the cost of a copy.
  out.reserve(out.size() + page.report.size() + page.report.size() / 8 + end.size());
  append_xml_escaped(out, page.report);
  out += end;
  return out;
}
