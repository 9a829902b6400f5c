#include "lib/pairs_merge/pairs_svg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "lib/report_common/poisson.h"
#include "lib/report_common/svg_frame.h"

namespace {

constexpr double kBandLow = 0.0005, kBandHigh = 0.9995;
// The y axis reaches this far below the least count shown, and no further
// than this below the top: an expectation of 2^-40 pairs says nothing more.
constexpr int kOctavesBelow = 3;
constexpr int kMaxOctaves = 48;
constexpr int kMaxTickLabels = 12;

struct Axes {
  int y_low, y_high;  // log2 of the counts at the bottom and top edges
};

double px(int bits) {
  return kPlotLeft + (bits - kCurveFirstBits) * kPlotWidth / (kCurveLastBits - kCurveFirstBits);
}
double py(const Axes& a, double log2_y) { return kPlotTop + (a.y_high - log2_y) / (a.y_high - a.y_low) * kPlotHeight; }
double bottom() { return kPlotBottomEdge; }
// A count on the y axis; zero (and anything below the axis) sits on the bottom edge.
double count_y(const Axes& a, double count) {
  return count <= 0 ? bottom() : std::clamp(py(a, std::log2(count)), kPlotTop, bottom());
}

std::string num(double v) { return svg_number(v); }

Axes choose_axes(const PairsResult& r, const PairsJudgement& j) {
  double top = 1, least = 1;
  for (int i = 0; i < kCurvePoints; ++i) {
    const double observed = static_cast<double>(r.tally.agree[i]);
    top = std::max({top, observed, static_cast<double>(poisson_quantile(kBandHigh, j.curve_expected[i]))});
    if (observed > 0) least = std::min(least, observed);
    if (j.curve_expected[i] > 0) least = std::min(least, j.curve_expected[i]);
  }
  Axes a;
  a.y_high = static_cast<int>(std::ceil(std::log2(top))) + 1;
  a.y_low = std::max(static_cast<int>(std::floor(std::log2(least))) - kOctavesBelow, a.y_high - kMaxOctaves);
  a.y_low = std::min(a.y_low, -1);
  return a;
}

void add_ticks(std::string& out, const Axes& a) {
  out += "<g id=\"ticks\" font-size=\"13\" fill=\"#222\">\n";
  for (int b = kCurveFirstBits; b <= kCurveLastBits; b += 4) add_x_grid_line(out, px(b), "#ddd", std::to_string(b));
  const int step = std::max(1, (a.y_high - a.y_low + kMaxTickLabels - 1) / kMaxTickLabels);
  for (int k = a.y_low; k <= a.y_high; ++k)
    if (k % step == 0) add_y_grid_line(out, py(a, k), "#ddd", k, true);
  out += "</g>\n";
}

// The band as steps: at each b, the counts between its quantiles.
void add_band(std::string& out, const Axes& a, const PairsJudgement& j) {
  std::string upper, lower;
  const double half = (px(kCurveFirstBits + 1) - px(kCurveFirstBits)) / 2;
  for (int i = 0; i < kCurvePoints; ++i) {
    const double x = px(kCurveFirstBits + i);
    const double high = count_y(a, static_cast<double>(poisson_quantile(kBandHigh, j.curve_expected[i])));
    upper += num(x - half) + "," + num(high) + " " + num(x + half) + "," + num(high) + " ";
  }
  for (int i = kCurvePoints; i-- > 0;) {
    const double x = px(kCurveFirstBits + i);
    const double low = count_y(a, static_cast<double>(poisson_quantile(kBandLow, j.curve_expected[i])));
    lower += num(x + half) + "," + num(low) + " " + num(x - half) + "," + num(low) + " ";
  }
  out += "<polygon id=\"band\" clip-path=\"url(#plot-area)\" fill=\"#9ecae1\" fill-opacity=\"0.45\" stroke=\"none\" "
         "points=\"" + upper + lower + "\"/>\n";
}

void add_expected(std::string& out, const Axes& a, const PairsJudgement& j) {
  std::string points;
  for (int i = 0; i < kCurvePoints; ++i)
    if (j.curve_expected[i] > 0)
      points += num(px(kCurveFirstBits + i)) + "," + num(py(a, std::log2(j.curve_expected[i]))) + " ";
  out += "<polyline id=\"expected\" clip-path=\"url(#plot-area)\" fill=\"none\" stroke=\"#1f5fa8\" "
         "stroke-width=\"2\" stroke-dasharray=\"8 5\" points=\"" + points + "\"/>\n";
}

// A filled dot per b; a count of 0 is a hollow one on the bottom edge.
void add_observed(std::string& out, const Axes& a, const PairsResult& r) {
  out += "<g id=\"observed\" stroke=\"#c0392b\" stroke-width=\"1.5\">\n";
  for (int i = 0; i < kCurvePoints; ++i) {
    const uint64_t count = r.tally.agree[i];
    out += "<circle cx=\"" + num(px(kCurveFirstBits + i)) + "\" cy=\"" +
           num(count_y(a, static_cast<double>(count))) + "\" r=\"3.5\" fill=\"" + (count == 0 ? "white" : "#c0392b") +
           "\"/>\n";
  }
  out += "</g>\n";
}

void add_legend(std::string& out) {
  // Bottom left: the observed counts lie high on the left and the expectation
  // falls to the right, so only the band is under it there.
  const double x = kPlotLeft + 14, y = bottom() - 90;
  out += "<g id=\"legend\" font-size=\"13\" fill=\"#222\">\n<rect x=\"" + num(x) + "\" y=\"" + num(y) +
         "\" width=\"316\" height=\"76\" fill=\"white\" fill-opacity=\"0.9\" stroke=\"#bbb\"/>\n";
  out += "<circle cx=\"" + num(x + 25) + "\" cy=\"" + num(y + 18) + "\" r=\"3.5\" fill=\"#c0392b\" stroke=\"#c0392b\"/>"
         "<text x=\"" + num(x + 50) + "\" y=\"" + num(y + 22) + "\">pairs observed (hollow: none)</text>\n";
  add_expected_legend_row(out, x, y + 40, "ideal hash: M (M - 1) / 2^(b+1)");
  add_band_legend_row(out, x, y + 55);
  out += "</g>\n";
}

// The fixed first bytes of every plot, by which a plot of ours is known.
constexpr std::string_view kOpeningAttributes = " class=\"birthday-curve\"";

}  // namespace

bool is_pairs_svg(std::string_view head) { return head.starts_with(svg_document_opening(kOpeningAttributes)); }

std::string render_pairs_svg(const std::string& title, const PairsResult& r, const PairsJudgement& j) {
  const Axes a = choose_axes(r, j);
  std::string out = svg_frame_head(kOpeningAttributes, title, title + ": birthday curve");
  add_ticks(out, a);
  add_band(out, a, j);
  add_expected(out, a, j);
  add_observed(out, a, r);
  add_plot_border(out);
  add_legend(out);
  add_axis_titles(out, "b: the top bits of h2 that agree", "pairs of the " + std::to_string(j.merged) + " records");
  out += "</svg>\n";
  return out;
}
