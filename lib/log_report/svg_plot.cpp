/*
 * Draws a collision search as a log-log SVG: collisions observed against keys hashed, beside the
 * line and the band expected of an ideal hash. render_svg collects the collision points and lets
 * choose_axes fix the ranges once. The add_ functions then append to one string, placing their
 * curves with that same Axes through px, py and count_y. Their order is the paint order, since SVG
 * puts later elements over earlier ones. The collisions must come in ascending order of point.
 */
#include "lib/log_report/svg_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "lib/report_common/poisson.h"
#include "lib/report_common/svg_frame.h"
#include "lib/report_common/xml_escape.h"

namespace {

constexpr int kBandSamples = 400;
// The two tails hold 0.05% each, so at any one key count an ideal hash falls inside the band about
// 99.9% of the time.
constexpr double kBandLow = 0.0005, kBandHigh = 0.9995;
constexpr int kMaxTickLabels = 10;
constexpr int kMinOctavesShown = 16;
constexpr int kMaxOctavesBelowTop = 30;
constexpr uint64_t kMaxMarkedCollisions = 200;

// Axes in log2 units: x from 2^x_low to 2^x_high keys, y likewise collisions.
struct Axes {
  int x_low, x_high, y_low, y_high;
};

// Neither px nor py clamps: a value outside the axes lands outside the plot, which is why the
// curves carry a clip-path. In py the subtraction is turned round because SVG's y grows downwards.
double px(const Axes& a, double log2_x) { return kPlotLeft + (log2_x - a.x_low) / (a.x_high - a.x_low) * kPlotWidth; }
double py(const Axes& a, double log2_y) { return kPlotTop + (a.y_high - log2_y) / (a.y_high - a.y_low) * kPlotHeight; }
double bottom() { return kPlotBottomEdge; }

// A count on the y axis; zero (and anything below the axis) sits on the bottom edge.
double count_y(const Axes& a, uint64_t count) {
  // A count of 1 has log2 0, and choose_axes keeps y_low at -1 or below, so a single collision
  // still stands clear of the bottom edge.
  return count == 0 ? bottom() : std::min(bottom(), py(a, std::log2(static_cast<double>(count))));
}

std::string num(double v) { return svg_number(v); }

std::string xy(double x, double y) { return num(x) + "," + num(y) + " "; }

// For both helpers v must be at least 1, as log2 of 0 is minus infinity and has no int value. The
// minimums of 16 and 1 in choose_axes ensure this for its key count and its top count.
int ceil_log2(uint64_t v) { return static_cast<int>(std::ceil(std::log2(static_cast<double>(v)))); }
int floor_log2(uint64_t v) { return static_cast<int>(std::floor(std::log2(static_cast<double>(v)))); }

Axes choose_axes(const std::vector<uint64_t>& points, const Judgement& j) {
  Axes a{};
  const uint64_t end = std::max<uint64_t>(j.keys_hashed, 16);
  a.x_high = ceil_log2(end);
  // Ceiling and floor agree only on a power of two: 1000 keys give x_high 10, while 1024 keys
  // would end exactly on 10 and so get 11.
  if (a.x_high == floor_log2(end)) a.x_high += 1;  // keep the end off the right edge
  a.x_low = a.x_high - kMinOctavesShown;
  if (!points.empty()) a.x_low = std::min(a.x_low, floor_log2(points.front()));
  a.x_low = std::max(a.x_low, first_progress_exponent());
  const uint64_t top_count = std::max<uint64_t>({j.collisions, poisson_quantile(kBandHigh, j.expected), 1});
  a.y_high = ceil_log2(top_count) + 1;
  // The axis reaches down to the expectation at the left edge, but at most 30 octaves below the
  // top, and to -1 at the highest. With a top count of 1000, y_high is 11 and the limit is -19; if
  // the ideal line ends at -24 on the right, the next step lowers y_low to -28.
  a.y_low = std::min(-1, std::max(a.x_low - kFingerprintBits, a.y_high - kMaxOctavesBelowTop));
  // However far the counts rise, the ideal line must show at the right end.
  a.y_low = std::min(a.y_low, a.x_high - kFingerprintBits - 4);
  return a;
}

void add_ticks(std::string& out, const Axes& a) {
  // Division rounded up: a span of 10 gives step 1, 16 gives 2 and 30 gives 3. Labels go on
  // multiples of the step, not on offsets from the axis start.
  auto step_for = [](int span) { return std::max(1, (span + kMaxTickLabels - 1) / kMaxTickLabels); };
  const int x_step = step_for(a.x_high - a.x_low), y_step = step_for(a.y_high - a.y_low);
  out += "<g id=\"ticks\" font-size=\"13\" fill=\"#222\">\n";
  for (int k = a.x_low; k <= a.x_high; ++k) {
    const bool labelled = k % x_step == 0;
    add_x_grid_line(out, px(a, k), labelled ? "#ddd" : "#f0f0f0", labelled ? power_of_two_label(k) : "");
  }
  for (int k = a.y_low; k <= a.y_high; ++k) {
    const bool labelled = k % y_step == 0;
    add_y_grid_line(out, py(a, k), labelled ? "#ddd" : "#f0f0f0", k, labelled);
  }
  out += "</g>\n";
}

void add_band(std::string& out, const Axes& a) {
  std::vector<double> xs, upper, lower;
  for (int i = 0; i <= kBandSamples; ++i) {
    const double log2_x = a.x_low + (a.x_high - a.x_low) * static_cast<double>(i) / kBandSamples;
    const double lambda = std::exp2(log2_x - kFingerprintBits);
    xs.push_back(px(a, log2_x));
    upper.push_back(count_y(a, poisson_quantile(kBandHigh, lambda)));
    lower.push_back(count_y(a, poisson_quantile(kBandLow, lambda)));
  }
  std::string points;
  // The outline runs left to right along the upper edge and back along the lower one, so that the
  // polygon closes without crossing itself.
  for (size_t i = 0; i < xs.size(); ++i) points += xy(xs[i], upper[i]);
  for (size_t i = xs.size(); i-- > 0;) points += xy(xs[i], lower[i]);
  out += "<polygon id=\"band\" clip-path=\"url(#plot-area)\" fill=\"#9ecae1\" fill-opacity=\"0.45\" stroke=\"none\" "
         "points=\"" + points + "\"/>\n";
}

void add_expected(std::string& out, const Axes& a) {
  // Expected collisions are keys / 2^kFingerprintBits, a straight line of slope 1 in log2 units,
  // so its two ends are enough.
  out += "<line id=\"expected\" clip-path=\"url(#plot-area)\" x1=\"" + num(px(a, a.x_low)) + "\" y1=\"" +
         num(py(a, a.x_low - kFingerprintBits)) + "\" x2=\"" + num(px(a, a.x_high)) + "\" y2=\"" +
         num(py(a, a.x_high - kFingerprintBits)) + "\" stroke=\"#1f5fa8\" stroke-width=\"2\" stroke-dasharray=\"8 5\"/>\n";
}

// A step line through (point of collision i, i). Millions of collisions
// would make a file nobody can open, so steps that fall within one pixel
// column merge into one vertical rise.
void add_observed(std::string& out, const Axes& a, const std::vector<uint64_t>& points, uint64_t end) {
  if (points.empty()) return;
  std::vector<std::pair<double, double>> line;
  for (size_t i = 0; i < points.size(); ++i) {
    const double x = px(a, std::log2(static_cast<double>(points[i])));
    const double y = count_y(a, i + 1);
    // The distance is taken from where the current rise began, and merging leaves that x alone.
    // Points at x 100.0, 100.3 and 100.6 therefore give two rises, the third point starting the
    // second.
    if (!line.empty() && x - line.back().first < 0.5) {
      line.back().second = y;
      continue;
    }
    if (!line.empty()) line.emplace_back(x, line.back().second);
    line.emplace_back(x, y);
  }
  // Carries the last count on to the end of the search; the maximum keeps the line from running
  // backwards if the last point lies beyond end.
  line.emplace_back(px(a, std::log2(static_cast<double>(std::max(end, points.back())))), line.back().second);
  std::string text;
  for (const auto& [x, y] : line) text += xy(x, y);
  out += "<polyline id=\"observed\" clip-path=\"url(#plot-area)\" fill=\"none\" stroke=\"#c0392b\" "
         "stroke-width=\"2.2\" points=\"" + text + "\"/>\n";
  if (points.size() > kMaxMarkedCollisions) return;
  out += "<g id=\"collisions\" fill=\"#c0392b\">\n";
  for (size_t i = 0; i < points.size(); ++i)
    out += "<circle cx=\"" + num(px(a, std::log2(static_cast<double>(points[i])))) + "\" cy=\"" +
           num(count_y(a, i + 1)) + "\" r=\"3\"/>\n";
  out += "</g>\n";
}

void add_onset(std::string& out, const Axes& a, const Judgement& j) {
  if (!j.excess) return;
  const double x = px(a, std::log2(static_cast<double>(j.onset_point)));
  out += "<g id=\"onset\"><line x1=\"" + num(x) + "\" y1=\"" + num(kPlotTop) + "\" x2=\"" + num(x) + "\" y2=\"" +
         num(bottom()) + "\" stroke=\"#c0392b\" stroke-dasharray=\"2 4\"/>\n<text x=\"" + num(x + 5) + "\" y=\"" +
         num(bottom() - 8) + "\" font-size=\"12\" fill=\"#c0392b\">significant from here</text></g>\n";
}

// The band is empty while even its upper edge is zero collisions, that is
// at the right end, where the expectation is largest.
bool band_shows(const Axes& a) { return poisson_quantile(kBandHigh, std::exp2(a.x_high - kFingerprintBits)) > 0; }

void add_legend(std::string& out, const Judgement& j, bool band) {
  const double x = kPlotLeft + 14, y = kPlotTop + 14;
  out += "<g id=\"legend\" font-size=\"13\" fill=\"#222\">\n<rect x=\"" + num(x) + "\" y=\"" + num(y) +
         "\" width=\"300\" height=\"" + (band ? "76" : "54") +
         "\" fill=\"white\" fill-opacity=\"0.9\" stroke=\"#bbb\"/>\n";
  out += "<line x1=\"" + num(x + 10) + "\" y1=\"" + num(y + 18) + "\" x2=\"" + num(x + 40) + "\" y2=\"" + num(y + 18) +
         "\" stroke=\"#c0392b\" stroke-width=\"2.2\"/><text x=\"" + num(x + 50) + "\" y=\"" + num(y + 22) +
         "\">collisions observed" + (j.collisions == 0 ? " (none)" : "") + "</text>\n";
  add_expected_legend_row(out, x, y + 40, "ideal hash: expected, keys / 2^" + std::to_string(kFingerprintBits));
  if (!band) {
    out += "</g>\n";
    return;
  }
  add_band_legend_row(out, x, y + 55);
  out += "</g>\n";
}

// The fixed first bytes of every plot, by which a plot of ours is known.
std::string svg_opening() { return svg_document_opening(""); }

}  // namespace

// A head shorter than the opening gives false, so callers must read at least that many bytes.
bool is_collide_report_svg(std::string_view head) { return head.starts_with(svg_opening()); }

std::string render_svg(const std::string& title, const SearchSummary& summary, const Judgement& j) {
  std::vector<uint64_t> points;
  for (const SearchCollision& c : summary.collisions) points.push_back(c.point);
  const Axes a = choose_axes(points, j);
  // Decided once so that band and legend row appear together. Taking the quantile as the smallest
  // count whose cumulative probability reaches 0.9995, an expectation of 2^-11 still gives 0 and
  // 2^-10 gives 1, so the band starts to show at x_high = kFingerprintBits - 10.
  const bool band = band_shows(a);
  std::string out = svg_frame_head("", title, title);
  add_ticks(out, a);
  if (band) add_band(out, a);
  add_expected(out, a);
  add_observed(out, a, points, j.keys_hashed);
  add_onset(out, a, j);
  add_plot_border(out);
  add_legend(out, j, band);
  add_axis_titles(out,
                  summary.sliced ? "keys hashed (the slices' keys back to back, in slice order)"
                                 : "keys hashed (point of the enumeration)",
                  "collisions");
  out += "<text x=\"" + num(kPlotLeft) + "\" y=\"" + num(kSvgHeight - 10) + "\" font-size=\"11\" fill=\"#555\">" +
         "Observed counts are drawn from the first collision up: a count of 0 has no place on a log axis.</text>\n";
  out += "</svg>\n";
  return out;
}
